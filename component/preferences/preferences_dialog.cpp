/*
 * Describes the preferences page as data: a list of controls with ids, positions and styles, and
 * the template that wraps it. The order of the rows matters as well as their positions. It sets
 * the tab order and the grouping of the radio buttons, and the page's code finds the caption of a
 * box by looking at the row directly before it, so a label must stay right ahead of its box. Rows
 * are 14 units apart, with labels at x = 10 and boxes at x = 130.
 */
#include "preferences/preferences_dialog.h"

namespace mxd {

namespace {

using kind = dialog_control_kind;
namespace st = dialog_style;

// Labels start a group each, so the radio buttons after the path label form one group that the
// last label closes.
constexpr uint32_t label = st::center_vertical | st::group_start;
// auto_hscroll lets a text longer than the 120-unit box be typed, which the bar-separated lists
// and the path may need.
constexpr uint32_t box = st::border | st::auto_hscroll | st::tab_stop;
// Has no group_start, as that would split the six buttons into separate groups and let several be
// checked at once. Within one group, checking a button clears the others.
constexpr uint32_t radio = st::auto_radio;
// The system toggles an automatic check box itself, so the page just reads its state and never
// sets it in answer to a click.
constexpr uint32_t check = st::auto_check | st::tab_stop;

// One row per control.
// clang-format off
constexpr dialog_control controls[] = {
    {dialog_no_id, kind::label, {10, 10, 120, 12}, "Last.fm User :", label},
    {idc_lastfm_user, kind::edit, {130, 10, 120, 12}, "", box},
    {dialog_no_id, kind::label, {10, 24, 120, 12}, "Last.fm Password :", label},
    {idc_lastfm_password, kind::edit, {130, 24, 120, 12}, "", box | st::password},
    {dialog_no_id, kind::label, {10, 38, 120, 12}, "Tracks Feed Limit :", label},
    {idc_tracks_feed_limit, kind::edit, {130, 38, 120, 12}, "", box},
    {dialog_no_id, kind::label, {10, 52, 120, 12}, "Friends, Neigbours Feed Limit :", label},
    {idc_social_feed_limit, kind::edit, {130, 52, 120, 12}, "", box},
    {dialog_no_id, kind::label, {10, 66, 120, 12}, "Custom Users, separated by | :", label},
    {idc_custom_users, kind::edit, {130, 66, 120, 12}, "", box},
    {dialog_no_id, kind::label, {10, 80, 120, 12}, "Similar Artists Feed Limit :", label},
    {idc_similar_artists_feed_limit, kind::edit, {130, 80, 120, 12}, "", box},
    {dialog_no_id, kind::label, {10, 94, 120, 12}, "Similar Tracks Feed Limit :", label},
    {idc_similar_tracks_feed_limit, kind::edit, {130, 94, 120, 12}, "", box},
    {dialog_no_id, kind::label, {10, 108, 120, 12}, "Similar Tracks Recursion Limit :", label},
    {idc_similar_tracks_recursion_limit, kind::edit, {130, 108, 120, 12}, "", box},
    {dialog_no_id, kind::label, {10, 122, 120, 12}, "Top Tags Feed Limit :", label},
    {idc_top_tags_feed_limit, kind::edit, {130, 122, 120, 12}, "", box},
    {dialog_no_id, kind::label, {10, 136, 120, 12}, "Custom Tags, separated by | :", label},
    {idc_custom_tags, kind::edit, {130, 136, 120, 12}, "", box},
    {dialog_no_id, kind::label, {10, 150, 120, 12}, "Path Preference, e.g. file://Z:\\flac :", label},
    {idc_path_preference, kind::edit, {130, 150, 120, 12}, "", box},
    {idc_prefer_highest_bitrate, kind::radio_button, {10, 164, 120, 12}, "Prefer highest bit rate tracks", radio},
    {idc_prefer_lowest_bitrate, kind::radio_button, {130, 164, 120, 12}, "Prefer lowest bit rate tracks", radio},
    {idc_prefer_longest, kind::radio_button, {10, 178, 120, 12}, "Prefer longest tracks", radio},
    {idc_prefer_shortest, kind::radio_button, {130, 178, 120, 12}, "Prefer shortest tracks", radio},
    {idc_prefer_latest, kind::radio_button, {10, 192, 120, 12}, "Prefer latest tracks", radio},
    {idc_prefer_oldest, kind::radio_button, {130, 192, 120, 12}, "Prefer oldest tracks", radio},
    {idc_output_unmatched, kind::check_box, {10, 206, 240, 12}, "Output unmatched track info to console", check},
    {idc_prefix_lfm, kind::check_box, {10, 220, 240, 12}, "Prefix Last.fm playlists with 'lfm: '", check},
    {idc_partial_title_matches, kind::check_box, {10, 234, 240, 12}, "Also include partial title matches", check},
    {idc_tolerant_matching, kind::check_box, {10, 248, 240, 12}, "Find near matches when there is no exact match", check},
    {dialog_no_id, kind::label, {10, 262, 240, 12}, "Top Tags Feed will be fetched when pressing Apply", label},
};
// clang-format on

}  // namespace

// The size is in dialog units, which scale with the font named here. The lowest row ends at 262 +
// 12 = 274 of 300, so one more row at 276 would still fit. The page is a child window without a
// caption, as it is shown inside a parent.
const dialog_template preferences_dialog_template = {
    preferences_dialog_resource,
    300,
    300,
    "MS Shell Dlg",
    8,
    dialog_frame_style::child | dialog_frame_style::no_caption | dialog_frame_style::shell_font,
    controls,
};

}  // namespace mxd
