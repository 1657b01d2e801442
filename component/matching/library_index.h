// A job's snapshot of the media library: the handles and, in parallel lists, what the matcher
// compares, sorted by the search key (title, or artist when partial title matches are on).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/services/metadb.h"

namespace mxd {

inline constexpr uint32_t no_value = 0xFFFFFFFFu;

struct library_index {
    metadb_handle_list handles;
    std::vector<std::string> titles;
    std::vector<std::string> artists;
    std::vector<std::string> paths;
    std::vector<uint32_t> lengths;  // milliseconds
    std::vector<double> bitrates;   // kilobits per second, whole numbers
    std::vector<std::string> albums;
    std::vector<std::string> dates;
    std::vector<uint32_t> tracknumbers;  // no_value when absent
    // The fold key of each entry's search key (sdk/utf8.h), in the same order.
    std::vector<std::string> keys;
    bool sorted_by_artist = false;

    size_t size() const { return handles.size(); }
};

// Takes index.handles (all library handles, from on_init) and fills every list, reordering
// handles into index order. Reads cfg_partial_title_matches for the search key. One pass under
// the host's database lock.
void build_library_index(library_index& index);

// The first selected track's tags; false when the list is empty, the host has no information
// for the track, or a field is missing.
bool selection_artist(const metadb_handle_list& handles, std::string& artist);
bool selection_title_artist(const metadb_handle_list& handles, std::string& title,
                            std::string& artist);

// A decimal integer as tags hold it: leading white space, an optional sign, the digits that
// follow; no digits give 0.
uint32_t read_decimal(std::string_view text);

}  // namespace mxd
