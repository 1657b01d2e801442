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
    std::string album;           // empty when the caller has none
    uint32_t tracknumber = no_value;
};

// The matcher's settings, as a value. A job takes its copy with current() when it is constructed
// on the main thread, and its worker matches with that copy only: the worker never reads
// cfg_path_preference, so it never copies the string while the preferences page assigns it, and
// one job matches every entry under the same preferences.
struct match_settings {
    std::string path_preference;  // path prefix of preferred copies; empty: all are preferred
    // 1 highest bit rate, 2 lowest, 3 longest, 4 shortest, 5 latest date, 6 oldest; any other
    // value counts as 1.
    unsigned track_preference = 1;
    bool output_unmatched = false;
    // When the exact search finds nothing, search again on tolerant keys (tolerant_index.h).
    bool tolerant_matching = false;

    // cfg_path_preference (a locked copy), cfg_track_preference, cfg_output_unmatched and
    // cfg_tolerant_matching now.
    static match_settings current();
};

// Null when nothing matches, with the "unmatched" console line when settings ask for it. The
// mode follows the index: exact (titles equal, artists equal) for an index sorted by title,
// partial (artists equal, the query title begins with the library title) for one sorted by
// artist. With settings.tolerant_matching, a query that finds nothing is searched again on
// tolerant keys (tolerant_index.h), whose index is built on the first such query. Apart from that
// one-time build it does not change the index, so jobs may match on their own indexes at once.
metadb_handle_ptr match_track(const track_query& query, const library_index& index,
                              const match_settings& settings);

// The console line of a query that matches nothing.
void report_unmatched(const track_query& query);

}  // namespace mxd
