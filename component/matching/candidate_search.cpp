#include "matching/candidate_search.h"

#include <algorithm>
#include <ranges>

namespace mxd {

entry_run equal_key_run(const fold_key_list& list, entry_run within, std::string_view key) {
    auto positions = std::views::iota(within.begin, within.end);
    auto less = [](std::string_view a, std::string_view b) { return fold_key_compare(a, b) < 0; };
    auto key_at = [&list](size_t i) { return list[i]; };
    auto run = std::ranges::equal_range(positions, key, less, key_at);
    size_t begin = within.begin + static_cast<size_t>(run.begin() - positions.begin());
    return {begin, begin + static_cast<size_t>(run.size())};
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
        entry_run titles = equal_key_run(index.keys, all, title_key);
        if (!titles.empty()) append_run(equal_key_run(index.name_keys, titles, artist_key), out);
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
