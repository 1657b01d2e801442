// Picks at most one library track for a feed or playlist entry.
#pragma once

#include <cstdint>
#include <string>

#include "matching/library_index.h"

namespace mxd {

struct track_query {
    std::string title;
    std::string artist;
    uint32_t length = no_value;  // milliseconds
    std::string album;
    uint32_t tracknumber = no_value;
};

// The matcher's settings. A job takes its copy when it is constructed, so a worker never reads
// a string setting while the main thread assigns it.
struct match_settings {
    std::string path_preference;
    unsigned track_preference = 1;
    bool output_unmatched = false;

    static match_settings current();
};

// Null when nothing matches (with the "unmatched" console line when asked for). The mode, exact
// or partial, follows the key by which the index was sorted.
metadb_handle_ptr match_track(const track_query& query, const library_index& index,
                              const match_settings& settings);

}  // namespace mxd
