// Playlist entries found by where the file is. Files written by other players often carry nothing
// but a <location>: such an entry is the library track at that path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "matching/library_index.h"

namespace mxd {

// The file a location names, with '/' as separator: a file:// URL whose host is empty or
// "localhost", percent-decoded ("file:///C:/x" gives "C:/x"), or an absolute path as it is.
// Nothing for any other location (another host, http, a relative path, an empty text).
std::optional<std::string> location_file(std::string_view location);

// The library's tracks by file, built when the first location is looked up (once per job).
class tracks_by_location {
public:
    explicit tracks_by_location(const library_index& index) : index_(index) {}
    // The track whose file the location names; null when there is none.
    metadb_handle_ptr find(std::string_view location);

private:
    const library_index& index_;
    bool built_ = false;
    std::unordered_map<std::string, uint32_t> by_file_;  // the first track of each file
};

}  // namespace mxd
