// Finding, by binary search over the index's fold keys, the entries that pass the matcher's name
// check; the cost depends on the number of copies of one song, not on the size of the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "matching/library_index.h"

namespace mxd {

struct entry_run {
    size_t begin = 0;
    size_t end = 0;
    bool empty() const { return begin == end; }
};

// The entries in within whose key in list equals key (list must be sorted there); when there are
// none, the empty run stands where such entries would be.
entry_run equal_key_run(const key_list& list, entry_run within, std::string_view key);

// Entries whose search key equals the query's and which pass the name check, as runs of index
// positions in index order. Exact mode (index by title): title and artist equal the query's.
// Partial mode (index by artist): artist equal, and the query title begins with the entry's
// title. Texts compare as stricmp_utf8 does; the query texts are given already folded.
void find_name_matches(const library_index& index, std::string_view title_key,
                       std::string_view artist_key, std::vector<entry_run>& out);

}  // namespace mxd
