// The XSPF section of the main menu: load a file into a playlist, save the active playlist.
#pragma once

#include "sdk/services/mainmenu.h"

namespace mxd {

// Together these two classes put the XSPF commands into the main menu: this one supplies the
// group, and the command class names that group as its parent.
class mainmenu_group_mxd_xspf : public mainmenu_group {
    MXD_IMPLEMENTS(mainmenu_group)
    GUID get_guid() noexcept override;
    GUID get_parent() noexcept override;
    uint32_t get_sort_priority() noexcept override { return 1; }
};

// get_command_count states the size of the command table in xspf_menu.cpp as a plain 2, so a row
// added there needs this number raised too.
class mainmenu_commands_mxd_xspf : public mainmenu_commands {
    MXD_IMPLEMENTS(mainmenu_commands)
    uint32_t get_command_count() noexcept override { return 2; }
    GUID get_command(uint32_t index) noexcept override;
    void get_name(uint32_t index, string_sink& out) noexcept override;
    bool get_description(uint32_t index, string_sink& out) noexcept override;
    bool get_display(uint32_t index, string_sink& text, uint32_t& flags) noexcept override;
    void execute(uint32_t index, service_base* callback) noexcept override;
    GUID get_parent() noexcept override;
    uint32_t get_sort_priority() noexcept override { return sort_priority_dontcare; }
};

}  // namespace mxd
