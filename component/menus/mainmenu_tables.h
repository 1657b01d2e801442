// The Last.fm section of the main menu as data: the group, the popups and the command sets, with
// every GUID, text and job. The generic services in mainmenu_popups.h and mainmenu_command_sets.h
// walk these tables; the texts that name users are composed each time the host asks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sdk/guid.h"
#include "sdk/services/threaded_process.h"

namespace mxd::menus {

// before, then the current cfg_lastfm_user when with_user, then after.
struct text_form {
    const char* before = "";
    bool with_user = false;
    const char* after = "";
};
std::string compose(const text_form& form);

inline constexpr GUID lastfm_group_guid = guid_literal("{1E935325-B96A-4CB2-9644-1FEAEB329DD4}");

struct popup_spec {
    GUID guid;
    GUID parent;
    uint32_t priority;
    text_form caption;
};

// Copies of what a job is built from, taken when the command runs.
struct job_arguments {
    std::string name;                // the user name, a list item
    std::vector<std::string> names;  // a copy of custom_users_list
    std::string period;              // "overall", "12month", ... or empty
};
using job_maker = service_ptr_t<threaded_process_callback> (*)(job_arguments&& args);

// What a fixed command hands its job.
enum class subject { user_name, custom_users };

struct fixed_command {
    GUID guid;
    text_form name;
    text_form description;
    subject source;
    const char* period;
    job_maker make;
};

// A set's commands: the fixed ones, then one per item of *list (none when list is null). The
// command of item i has the GUID item_guid_tail with Data1 = i + 1, the item as its name, and the
// description item_description_before + item + item_description_after.
struct command_set_spec {
    GUID parent;
    std::span<const fixed_command> fixed;
    const std::vector<std::string>* list;
    GUID item_guid_tail;
    const char* item_description_before;
    const char* item_description_after;
    const char* item_period;
    job_maker item_make;
};

// Popups, by their service names without the "mainmenu_group_popup_mxd_lastfm_" prefix.
extern const popup_spec popup_ttp;
extern const popup_spec popup_ltp;
extern const popup_spec popup_rtp;
extern const popup_spec popup_ttp_u;
extern const popup_spec popup_ttp_n;
extern const popup_spec popup_ttp_f;
extern const popup_spec popup_ttp_custom_user;
extern const popup_spec popup_ttp_custom_users;
extern const popup_spec popup_ttp_top_tags;
extern const popup_spec popup_ttp_custom_tags;
extern const popup_spec popup_ttp_custom_user_overall;
extern const popup_spec popup_ttp_custom_user_year;
extern const popup_spec popup_ttp_custom_user_6month;
extern const popup_spec popup_ttp_custom_user_3month;
extern const popup_spec popup_ttp_custom_user_week;

// Command sets, by their service names without the "mainmenu_commands_mxd_lastfm_" prefix.
extern const command_set_spec commands_ttp_u;
extern const command_set_spec commands_ttp_n;
extern const command_set_spec commands_ttp_f;
extern const command_set_spec commands_ttp_custom_users;
extern const command_set_spec commands_ttp_custom_user_overall;
extern const command_set_spec commands_ttp_custom_user_year;
extern const command_set_spec commands_ttp_custom_user_6month;
extern const command_set_spec commands_ttp_custom_user_3month;
extern const command_set_spec commands_ttp_custom_user_week;
extern const command_set_spec commands_ttp_top_tags;
extern const command_set_spec commands_ttp_custom_tags;
extern const command_set_spec commands_ltp;
extern const command_set_spec commands_rtp;

}  // namespace mxd::menus
