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

// The end of the run from first on where equal holds (true on a prefix of [first, last)): steps
// of 1, 2, 4... then a binary search in the last step. A run of one or two copies, the usual
// case, costs a comparison or two; a run of thousands costs a few dozen.
template <class Equal>
size_t gallop_end(size_t first, size_t last, Equal equal) {
    size_t step = 1;  // [first's start, first) is in the run
    for (;;) {
        size_t probe = first + step - 1;
        if (probe >= last) return partition_point(first, last, equal);
        if (!equal(probe)) return partition_point(first, probe, equal);
        first = probe + 1;
        step *= 2;
    }
}

// Whether the name key of entry i, whose key is its own, equals key, or with prefix, begins key.
// The index lacks it when the name is ASCII (not its head): its fold key is its lower case,
// compared in place.
bool lone_name_matches(const library_index& index, size_t i, std::string_view key, bool prefix) {
    if (!prefix && index.name_keys.head(i) != key_head(key)) return false;
    const std::string_view name = index.sorted_by_artist ? index.titles[i] : index.artists[i];
    bool ascii = true;
    for (size_t k = 0; k < name.size() && ascii; ++k)
        ascii = static_cast<unsigned char>(name[k]) < 0x80;
    if (!ascii) {
        const std::string_view folded = index.name_keys[i];
        return prefix ? key.starts_with(folded) : key == folded;
    }
    if (prefix ? name.size() > key.size() : name.size() != key.size()) return false;
    for (size_t k = 0; k < name.size(); ++k) {
        char c = name[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != key[k]) return false;
    }
    return true;
}

}  // namespace

entry_run equal_key_run(const key_list& list, entry_run within, std::string_view key) {
    const uint64_t head = key_head(key);
    size_t begin = partition_point(within.begin, within.end,
                                   [&](size_t i) { return list.compare(i, key, head) < 0; });
    size_t end =
        gallop_end(begin, within.end, [&](size_t i) { return list.compare(i, key, head) == 0; });
    return {begin, end};
}

void find_name_matches(const library_index& index, std::string_view title_key,
                       std::string_view artist_key, std::vector<entry_run>& out) {
    const entry_run all{0, index.keys.size()};
    const entry_run same_key =
        equal_key_run(index.keys, all, index.sorted_by_artist ? artist_key : title_key);
    if (same_key.end - same_key.begin == 1) {
        const bool match =
            index.sorted_by_artist
                ? lone_name_matches(index, same_key.begin, title_key, true)
                : lone_name_matches(index, same_key.begin, artist_key, false);
        if (match) out.push_back(same_key);
        return;
    }
    if (!index.sorted_by_artist) {
        // Entries of one title are sorted by artist.
        entry_run run = equal_key_run(index.name_keys, same_key, artist_key);
        if (!run.empty()) out.push_back(run);
        return;
    }
    // Within one artist the titles are sorted, and the titles that begin the query title are its
    // prefixes: one run per prefix length, each after the one before.
    entry_run artist = same_key;
    for (size_t length = 0; length <= title_key.size() && !artist.empty(); ++length) {
        entry_run run = equal_key_run(index.name_keys, artist, title_key.substr(0, length));
        if (!run.empty()) out.push_back(run);
        artist.begin = run.end;
    }
}

}  // namespace mxd
