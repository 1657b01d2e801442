// Services that describe the module itself, and its start-up hook.
#pragma once

#include "sdk/service.h"
#include "sdk/string_sink.h"

// Three independent interfaces, pure virtual and noexcept. Text goes out through the caller's
// string_sink instead of a returned string, and an implementation must catch its own exceptions,
// because one that leaves a noexcept method terminates the whole process.
class componentversion : public service_base {
    MXD_INTERFACE(componentversion, service_base, "{AC005BB6-FD18-4249-BD30-716534CC3A06}")
    virtual void get_file_name(string_sink& out) noexcept = 0;
    virtual void get_component_name(string_sink& out) noexcept = 0;
    virtual void get_component_version(string_sink& out) noexcept = 0;
    virtual void get_about_message(string_sink& out) noexcept = 0;
};

class component_installation_validator : public service_base {
    MXD_INTERFACE(component_installation_validator, service_base,
                  "{03F0E398-3F9B-4667-AF0D-997B37F90DC0}")
    virtual bool is_installed_correctly() noexcept = 0;
};

class initquit : public service_base {
    MXD_INTERFACE(initquit, service_base, "{A89F5464-3663-4E7D-AEF4-7433F1DAA3C5}")
    virtual void on_init() noexcept = 0;
    virtual void on_quit() noexcept = 0;
};
