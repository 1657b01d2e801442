// The Last.fm group of the main menu and its fifteen popups: one generic class per kind, each
// registered service an instance bound to its table entry.
#pragma once

#include "menus/mainmenu_tables.h"
#include "sdk/services/mainmenu.h"

namespace mxd {

// A section without caption under the host's main-menu group.
class mainmenu_group_mxd_lastfm : public mainmenu_group {
    MXD_IMPLEMENTS(mainmenu_group)
public:
    GUID get_guid() noexcept override { return menus::lastfm_group_guid; }
    GUID get_parent() noexcept override { return mainmenu_groups::view_playlist_section; }
    uint32_t get_sort_priority() noexcept override { return 0; }
};

class mainmenu_popup_mxd : public mainmenu_group_popup {
    MXD_IMPLEMENTS(mainmenu_group_popup)
public:
    // mainmenu_group_popup
    GUID get_guid() noexcept override { return spec_.guid; }
    GUID get_parent() noexcept override { return spec_.parent; }
    uint32_t get_sort_priority() noexcept override { return spec_.priority; }
    // Composed anew each time, so a changed user name shows the next time the menu is built.
    void get_display_string(string_sink& out) noexcept override;

protected:
    explicit mainmenu_popup_mxd(const menus::popup_spec& entry) : spec_(entry) {}

private:
    const menus::popup_spec& spec_;
};

template <const menus::popup_spec& Spec>
class mainmenu_popup_entry : public mainmenu_popup_mxd {
public:
    mainmenu_popup_entry() : mainmenu_popup_mxd(Spec) {}
};

using mainmenu_group_popup_mxd_lastfm_ttp = mainmenu_popup_entry<menus::popup_ttp>;
using mainmenu_group_popup_mxd_lastfm_ltp = mainmenu_popup_entry<menus::popup_ltp>;
using mainmenu_group_popup_mxd_lastfm_rtp = mainmenu_popup_entry<menus::popup_rtp>;
using mainmenu_group_popup_mxd_lastfm_ttp_u = mainmenu_popup_entry<menus::popup_ttp_u>;
using mainmenu_group_popup_mxd_lastfm_ttp_n = mainmenu_popup_entry<menus::popup_ttp_n>;
using mainmenu_group_popup_mxd_lastfm_ttp_f = mainmenu_popup_entry<menus::popup_ttp_f>;
using mainmenu_group_popup_mxd_lastfm_ttp_custom_user =
    mainmenu_popup_entry<menus::popup_ttp_custom_user>;
using mainmenu_group_popup_mxd_lastfm_ttp_custom_users =
    mainmenu_popup_entry<menus::popup_ttp_custom_users>;
using mainmenu_group_popup_mxd_lastfm_ttp_top_tags =
    mainmenu_popup_entry<menus::popup_ttp_top_tags>;
using mainmenu_group_popup_mxd_lastfm_ttp_custom_tags =
    mainmenu_popup_entry<menus::popup_ttp_custom_tags>;
using mainmenu_group_popup_mxd_lastfm_ttp_custom_user_overall =
    mainmenu_popup_entry<menus::popup_ttp_custom_user_overall>;
using mainmenu_group_popup_mxd_lastfm_ttp_custom_user_year =
    mainmenu_popup_entry<menus::popup_ttp_custom_user_year>;
using mainmenu_group_popup_mxd_lastfm_ttp_custom_user_6month =
    mainmenu_popup_entry<menus::popup_ttp_custom_user_6month>;
using mainmenu_group_popup_mxd_lastfm_ttp_custom_user_3month =
    mainmenu_popup_entry<menus::popup_ttp_custom_user_3month>;
using mainmenu_group_popup_mxd_lastfm_ttp_custom_user_week =
    mainmenu_popup_entry<menus::popup_ttp_custom_user_week>;

}  // namespace mxd
