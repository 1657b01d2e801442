// The module's persistent settings and the lists derived from three of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sdk/module/cfg_var.h"

namespace mxd {

extern cfg_string cfg_lastfm_user;
extern cfg_string cfg_lastfm_password;  // MD5 hex digest of the password, never the password
extern cfg_int_t<unsigned> cfg_lastfm_password_length;
extern cfg_int_t<unsigned> cfg_tracks_feed_limit;
extern cfg_int_t<unsigned> cfg_social_feed_limit;
extern cfg_string cfg_custom_users;
extern cfg_int_t<unsigned> cfg_similar_artists_feed_limit;
extern cfg_int_t<unsigned> cfg_similar_tracks_feed_limit;
extern cfg_int_t<unsigned> cfg_similar_tracks_recursion_limit;
extern cfg_int_t<unsigned> cfg_top_tags_feed_limit;
extern cfg_string cfg_top_tags;
extern cfg_string cfg_custom_tags;
extern cfg_string cfg_path_preference;
extern cfg_int_t<bool> cfg_output_unmatched;
extern cfg_int_t<bool> cfg_prefix_lfm;
extern cfg_int_t<bool> cfg_partial_title_matches;
extern cfg_int_t<unsigned> cfg_track_preference;
// Opt-in: a second, tolerant search when the exact one finds nothing (off by default).
extern cfg_int_t<bool> cfg_tolerant_matching;

namespace defaults {
inline constexpr const char* lastfm_user = "your_user_name";
inline constexpr unsigned tracks_feed_limit = 500;
inline constexpr unsigned social_feed_limit = 10;
inline constexpr unsigned similar_artists_feed_limit = 10;
inline constexpr unsigned similar_tracks_feed_limit = 20;
inline constexpr unsigned similar_tracks_recursion_limit = 0;
inline constexpr unsigned top_tags_feed_limit = 20;
inline constexpr unsigned track_preference = 1;
extern const char* const custom_tags;
}  // namespace defaults

// Derived lists; written and read on the main thread only.
extern std::vector<std::string> top_tags_list;
extern std::vector<std::string> custom_tags_list;
extern std::vector<std::string> custom_users_list;

// Empties list, then appends every non-empty run between '|' separators, untrimmed, in order.
void parse_bar_list(std::vector<std::string>& list, std::string_view text);

// Rebuilds all three derived lists from their settings.
void rebuild_derived_lists();

}  // namespace mxd
