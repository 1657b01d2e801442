// Main-menu services the module registers: groups (separated sections), popups (submenus) and
// command sets. The host asks them each time it builds its menus.
#pragma once

#include <cstdint>

#include "sdk/service.h"
#include "sdk/string_sink.h"

// The host's own groups the module names as parents.
namespace mainmenu_groups {
inline constexpr GUID view_playlist_section = mxd::guid_literal("{15D22753-9D30-4929-AA14-5124016F7E68}");
}

class mainmenu_group : public service_base {
    MXD_INTERFACE(mainmenu_group, service_base, "{A67CEF3C-7AB0-4CCC-B037-A491634D4A27}")
    virtual GUID get_guid() noexcept = 0;
    virtual GUID get_parent() noexcept = 0;
    virtual uint32_t get_sort_priority() noexcept = 0;
};

class mainmenu_group_popup : public mainmenu_group {
    MXD_INTERFACE(mainmenu_group_popup, mainmenu_group, "{BA47F77C-A39F-4DD0-B3D1-03C0AC4655B7}")
    virtual void get_display_string(string_sink& out) noexcept = 0;
};

class mainmenu_commands : public service_base {
    MXD_INTERFACE(mainmenu_commands, service_base, "{4DAAE254-398C-4E1E-88ED-EE9740375B51}")
    static constexpr uint32_t sort_priority_dontcare = 0x80000000u;
    enum : uint32_t { flag_disabled = 1, flag_checked = 2 };

    virtual uint32_t get_command_count() noexcept = 0;
    virtual GUID get_command(uint32_t index) noexcept = 0;  // null GUID when out of range
    virtual void get_name(uint32_t index, string_sink& out) noexcept = 0;
    virtual bool get_description(uint32_t index, string_sink& out) noexcept = 0;
    // False hides the command.
    virtual bool get_display(uint32_t index, string_sink& text, uint32_t& flags) noexcept = 0;
    virtual void execute(uint32_t index, service_base* callback) noexcept = 0;
    virtual GUID get_parent() noexcept = 0;
    virtual uint32_t get_sort_priority() noexcept = 0;
};
