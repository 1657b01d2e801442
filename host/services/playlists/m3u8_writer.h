// Playlists for other players: extended M3U in UTF-8.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "sdk/services/metadb.h"

namespace host {

// "#EXTM3U", then per track "#EXTINF:<seconds>,<artist> - <title>" and its path. Takes `lock`
// (the library's) while it reads the tracks.
std::string m3u8_text(const metadb_handle_list& tracks, std::recursive_mutex& lock);
// The same with each track's file path as `path_for` gives it (a relative path, say).
std::string m3u8_text(const metadb_handle_list& tracks, std::recursive_mutex& lock,
                      const std::function<std::string(std::string_view path)>& path_for);

// Writes a temporary file beside `target`, flushes it to disk and renames it over `target`, so
// the target is either the old file or the whole new one. Throws std::runtime_error.
void write_file_atomically(const std::filesystem::path& target, const std::string& bytes);

}  // namespace host
