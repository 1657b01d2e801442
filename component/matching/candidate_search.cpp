#include "matching/candidate_search.h"

namespace mxd {

namespace {

// The first position in [first, last) where below turns false; below must be true on a prefix
// of the range and false after it.
template <class Below>
size_t partition_point(size_t first, size_t last, Below below) {
    while (first < last) {
        size_t middle = first + (last - first) / 2;
        if (below(middle))
            first = middle + 1;
        else
            last = middle;
    }
    return first;
}

}  // namespace

entry_run equal_key_run(const key_list& list, entry_run within, std::string_view key) {
    const uint64_t head = key_head(key);
    size_t begin = partition_point(within.begin, within.end,
                                   [&](size_t i) { return list.compare(i, key, head) < 0; });
    size_t end = partition_point(begin, within.end,
                                 [&](size_t i) { return list.compare(i, key, head) == 0; });
    return {begin, end};
}

namespace {

void append_run(entry_run run, std::vector<uint32_t>& out) {
    for (size_t i = run.begin; i < run.end; ++i) out.push_back(static_cast<uint32_t>(i));
}

}  // namespace

void find_name_matches(const library_index& index, std::string_view title_key,
                       std::string_view artist_key, std::vector<uint32_t>& out) {
    const entry_run all{0, index.keys.size()};
    if (!index.sorted_by_artist) {
        // One search for the first entry not below (title, artist); the matches follow it.
        const uint64_t title_head = key_head(title_key), artist_head = key_head(artist_key);
        auto below = [&](size_t i) {
            int c = index.keys.compare(i, title_key, title_head);
            return c < 0 || (c == 0 && index.name_keys.compare(i, artist_key, artist_head) < 0);
        };
        size_t i = partition_point(all.begin, all.end, below);
        for (; i < all.end && index.keys[i] == title_key && index.name_keys[i] == artist_key; ++i)
            out.push_back(static_cast<uint32_t>(i));
        return;
    }
    entry_run artist = equal_key_run(index.keys, all, artist_key);
    // Within one artist the titles are sorted, and the titles that begin the query title are its
    // prefixes: one run per prefix length, each after the one before.
    for (size_t length = 0; length <= title_key.size() && !artist.empty(); ++length) {
        entry_run run = equal_key_run(index.name_keys, artist, title_key.substr(0, length));
        append_run(run, out);
        artist.begin = run.end;
    }
}

}  // namespace mxd
