// The preferences page's dialog: its control ids and its template (resource 101).
#pragma once

#include "sdk/dialog/dialog_template.h"

namespace mxd {

enum preferences_control_id : int {
    idc_lastfm_user = 1001,
    idc_lastfm_password = 1002,
    idc_tracks_feed_limit = 1003,
    idc_social_feed_limit = 1004,
    idc_custom_users = 1005,
    idc_similar_artists_feed_limit = 1006,
    idc_similar_tracks_feed_limit = 1007,
    idc_similar_tracks_recursion_limit = 1008,
    idc_top_tags_feed_limit = 1009,
    idc_custom_tags = 1010,
    idc_path_preference = 1011,
    idc_output_unmatched = 1012,
    idc_prefix_lfm = 1013,
    idc_partial_title_matches = 1014,
    // The six track-preference radio buttons, in the order of cfg_track_preference 1 to 6.
    idc_prefer_highest_bitrate = 1015,
    idc_prefer_lowest_bitrate = 1016,
    idc_prefer_longest = 1017,
    idc_prefer_shortest = 1018,
    idc_prefer_latest = 1019,
    idc_prefer_oldest = 1020,
    idc_tolerant_matching = 1021,
};

inline constexpr unsigned preferences_dialog_resource = 101;

extern const dialog_template preferences_dialog_template;

}  // namespace mxd
