#include "matching/candidate_search.h"

#include <string>

#include "sdk/utf8.h"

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

// Whether the fold key of text equals key, or with prefix, begins key. Used for the name of an
// entry whose key is its own, which the index does not hold folded. An ASCII text folds to its
// lower case, which is compared in place.
bool fold_matches(std::string_view text, std::string_view key, bool prefix, std::string& scratch) {
    bool ascii = true;
    for (size_t i = 0; i < text.size() && ascii; ++i)
        ascii = static_cast<unsigned char>(text[i]) < 0x80;
    if (ascii) {
        if (prefix ? text.size() > key.size() : text.size() != key.size()) return false;
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (c != key[i]) return false;
        }
        return true;
    }
    scratch.clear();
    utf8_fold_key_append(text, scratch);
    return prefix ? key.starts_with(scratch) : key == scratch;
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
        // The only entry of its key: the index holds no name key for it.
        std::string scratch;
        const size_t i = same_key.begin;
        const bool match = index.sorted_by_artist
                               ? fold_matches(index.titles[i], title_key, true, scratch)
                               : fold_matches(index.artists[i], artist_key, false, scratch);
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
