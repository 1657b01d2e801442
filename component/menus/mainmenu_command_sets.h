// The thirteen Last.fm command sets of the main menu: one generic class walking a set's table
// entry (fixed commands, then one command per list item), each registered service an instance
// bound to its entry. Every answer is computed from the settings and lists when the host asks.
#pragma once

#include <string>

#include "menus/mainmenu_tables.h"
#include "sdk/services/mainmenu.h"

namespace mxd {

class mainmenu_commands_mxd : public mainmenu_commands {
    MXD_IMPLEMENTS(mainmenu_commands)
public:
    // mainmenu_commands
    uint32_t get_command_count() noexcept override;
    GUID get_command(uint32_t index) noexcept override;
    void get_name(uint32_t index, string_sink& out) noexcept override;
    bool get_description(uint32_t index, string_sink& out) noexcept override;
    bool get_display(uint32_t index, string_sink& text, uint32_t& flags) noexcept override;
    // Main thread: reads the arguments now and starts the job; does nothing for an index past
    // the current count or off the main thread.
    void execute(uint32_t index, service_base* callback) noexcept override;
    GUID get_parent() noexcept override { return spec_.parent; }
    uint32_t get_sort_priority() noexcept override { return sort_priority_dontcare; }

protected:
    explicit mainmenu_commands_mxd(const menus::command_set_spec& entry) : spec_(entry) {}

private:
    size_t count() const;
    // The list item behind index, or null for a fixed command.
    const std::string* item_at(size_t index) const;

    const menus::command_set_spec& spec_;
};

template <const menus::command_set_spec& Spec>
class mainmenu_commands_entry : public mainmenu_commands_mxd {
public:
    mainmenu_commands_entry() : mainmenu_commands_mxd(Spec) {}
};

using mainmenu_commands_mxd_lastfm_ttp_u = mainmenu_commands_entry<menus::commands_ttp_u>;
using mainmenu_commands_mxd_lastfm_ttp_n = mainmenu_commands_entry<menus::commands_ttp_n>;
using mainmenu_commands_mxd_lastfm_ttp_f = mainmenu_commands_entry<menus::commands_ttp_f>;
using mainmenu_commands_mxd_lastfm_ttp_custom_users =
    mainmenu_commands_entry<menus::commands_ttp_custom_users>;
using mainmenu_commands_mxd_lastfm_ttp_custom_user_overall =
    mainmenu_commands_entry<menus::commands_ttp_custom_user_overall>;
using mainmenu_commands_mxd_lastfm_ttp_custom_user_year =
    mainmenu_commands_entry<menus::commands_ttp_custom_user_year>;
using mainmenu_commands_mxd_lastfm_ttp_custom_user_6month =
    mainmenu_commands_entry<menus::commands_ttp_custom_user_6month>;
using mainmenu_commands_mxd_lastfm_ttp_custom_user_3month =
    mainmenu_commands_entry<menus::commands_ttp_custom_user_3month>;
using mainmenu_commands_mxd_lastfm_ttp_custom_user_week =
    mainmenu_commands_entry<menus::commands_ttp_custom_user_week>;
using mainmenu_commands_mxd_lastfm_ttp_top_tags =
    mainmenu_commands_entry<menus::commands_ttp_top_tags>;
using mainmenu_commands_mxd_lastfm_ttp_custom_tags =
    mainmenu_commands_entry<menus::commands_ttp_custom_tags>;
using mainmenu_commands_mxd_lastfm_ltp = mainmenu_commands_entry<menus::commands_ltp>;
using mainmenu_commands_mxd_lastfm_rtp = mainmenu_commands_entry<menus::commands_rtp>;

}  // namespace mxd
