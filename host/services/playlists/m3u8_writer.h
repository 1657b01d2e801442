// Playlists for other players: extended M3U in UTF-8.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/services/metadb.h"

namespace host {

struct m3u8_playlist {
    std::string text;
    // Paths holding a line break: M3U has no way to write them, so their entries are left out.
    std::vector<std::string> left_out;
};

// "#EXTM3U", then per track "#EXTINF:<seconds>,<artist> - <title>" and its path. Takes `lock`
// (the library's) while it reads the tracks.
m3u8_playlist m3u8_text(const metadb_handle_list& tracks, std::recursive_mutex& lock);
// The same with each track's file path as `path_for` gives it (a relative path, say).
m3u8_playlist m3u8_text(const metadb_handle_list& tracks, std::recursive_mutex& lock,
                        const std::function<std::string(std::string_view path)>& path_for);

}  // namespace host
