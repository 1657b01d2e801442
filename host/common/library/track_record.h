// One library track as the profile stores it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

struct track_record {
    std::string path;  // absolute file path (the location is "file://" + path)
    uint64_t size = 0;
    int64_t mtime_ns = 0;  // 0 when unknown (imported from a manifest)
    double length = 0;     // seconds
    // Field names in lower case; a repeated name gives the field's next value.
    std::vector<std::pair<std::string, std::string>> tags;
};

inline constexpr const char* file_location_prefix = "file://";

// The file path of a track's location ("file:///a.flac" -> "/a.flac"); other text as it is.
inline std::string_view path_of_location(std::string_view location) {
    std::string_view prefix = file_location_prefix;
    if (location.substr(0, prefix.size()) == prefix) location.remove_prefix(prefix.size());
    return location;
}

}  // namespace host
