// Preferences pages. The host creates an instance when the user opens the page and asks it for
// its state after every change it reports.
#pragma once

#include <cstdint>

#include "sdk/service.h"
#include "sdk/services/core_api.h"
#include "sdk/string_sink.h"

class preferences_page_callback {
public:
    virtual void on_state_changed() noexcept = 0;

protected:
    virtual ~preferences_page_callback() = default;
};

class preferences_page_instance : public service_base {
    MXD_INTERFACE(preferences_page_instance, service_base, "{68A53B5E-A645-4D04-9ECE-730286CA4385}")
    enum : uint32_t { state_changed = 1, state_needs_restart = 2, state_resettable = 8 };
    virtual uint32_t get_state() noexcept = 0;
    virtual window_handle get_wnd() noexcept = 0;
    virtual void apply() noexcept = 0;
    virtual void reset() noexcept = 0;
};

class preferences_page_v3 : public service_base {
    MXD_INTERFACE(preferences_page_v3, service_base, "{335DC883-ACBC-4A41-95E6-47AB6493A97A}")
    virtual void get_name(string_sink& out) noexcept = 0;
    virtual GUID get_guid() noexcept = 0;
    virtual GUID get_parent_guid() noexcept = 0;
    virtual double get_sort_priority() noexcept = 0;
    // An add-ref'd instance shown inside `parent`, or null with the reason in `error`.
    virtual preferences_page_instance* instantiate(window_handle parent,
                                                   preferences_page_callback* callback,
                                                   string_sink& error) noexcept = 0;
};
