// What made each playlist: the menu command (or context-menu item and its track) whose job last
// filled it, and when, so `refresh` can make it again and `playlists` can show it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

class profile;

struct playlist_origin {
    enum class kind { menu_command, context_item } type = kind::menu_command;
    std::string guid;      // the command's or the item's GUID, braced
    std::string argument;  // menu: the FILE answer (may be empty); context: the track's path
    std::string shown;     // the command line as given, for people
};

struct recorded_origin {
    int64_t playlist_id = 0;
    playlist_origin origin;
    int64_t made_at = 0;  // seconds since 1970, UTC
};

// Records `origin` as what made each of the playlists, now. Its own transaction; throws
// profile_error.
void record_origin(profile& prof, const std::vector<int64_t>& playlist_ids,
                   const playlist_origin& origin);
// Every recorded origin of a playlist that exists. Throws sqlite::error.
std::vector<recorded_origin> recorded_origins(profile& prof);

// "2026-12-24T11:30:00Z".
std::string utc_time_text(int64_t seconds);

}  // namespace host
