#include "matching/track_matcher.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "matching/candidate_search.h"
#include "matching/tolerant_index.h"
#include "sdk/module/runtime.h"
#include "sdk/utf8.h"

namespace mxd {

namespace {

// Whether the fold key of path begins with key. When the path's first key.size() + 1 bytes are
// ASCII its fold begins with exactly those bytes in lower case: ASCII characters fold to
// themselves apart from case, and one followed by another ASCII character composes with nothing
// after it. Library paths are mostly so, and a full fold of each candidate's path would cost more
// than the rest of the match.
bool path_begins_with(std::string_view path, std::string_view key, std::string& scratch) {
    const size_t checked = std::min(path.size(), key.size() + 1);
    bool ascii = true;
    for (size_t i = 0; i < checked && ascii; ++i)
        ascii = static_cast<unsigned char>(path[i]) < 0x80;
    if (ascii) {
        if (path.size() < key.size()) return false;
        for (size_t i = 0; i < key.size(); ++i) {
            char c = path[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (c != key[i]) return false;
        }
        return true;
    }
    scratch.clear();
    utf8_fold_key_append(path, scratch);
    return fold_key_compare_prefix(scratch, key) == 0;
}

// Equal apart from letter case. Only the empty text folds to the empty key, so the feed's empty
// album needs no fold of the candidate's.
bool same_text(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    return stricmp_utf8(a, b) == 0;
}

// The first candidate of its kind in the candidate list so far.
struct mark {
    uint32_t at = no_value;
    bool preferred = false;
};

// The walk over the candidate list in one pass, without making the list. The list is: copies
// under the preferred folder first, then by the track preference (better(a, b): a comes before
// b), equal ranks in either order. So the first full match in list order is the best full match,
// and so on for each mark; the result is the full match, else the length mark, else the album
// mark, else the name mark (the best candidate). Candidates have passed the name check already.
template <class Better>
metadb_handle_ptr select(const library_index& index, const track_query& query,
                         const std::vector<entry_run>& runs, const std::string& folder_key,
                         Better better) {
    std::string scratch;
    auto offer = [&](mark& m, uint32_t i, bool preferred) {
        if (m.at == no_value ||
            (preferred != m.preferred ? preferred : better(i, m.at))) {
            m.at = i;
            m.preferred = preferred;
        }
    };
    mark name, album, length, full;
    for (const entry_run& run : runs)
        for (size_t at = run.begin; at < run.end; ++at) {
            const auto i = static_cast<uint32_t>(at);
            // An empty preference prefers every candidate.
            const bool preferred =
                folder_key.empty() || path_begins_with(index.paths[i], folder_key, scratch);
            offer(name, i, preferred);
            if (!same_text(index.albums[i], query.album)) continue;
            offer(album, i, preferred);
            if (index.lengths[i] != query.length) continue;
            offer(length, i, preferred);
            if (index.tracknumbers[i] == query.tracknumber) offer(full, i, preferred);
        }
    for (const mark* m : {&full, &length, &album, &name})
        if (m->at != no_value) return index.handles[m->at];
    return nullptr;
}

// select with the order of settings.track_preference: 1 highest bit rate, 2 lowest, 3 longest,
// 4 shortest, 5 latest date, 6 oldest; any other value counts as 1.
metadb_handle_ptr select(const library_index& index, const track_query& query,
                         const std::vector<entry_run>& runs, const match_settings& settings) {
    const std::string folder_key =
        settings.path_preference.empty() ? std::string() : utf8_fold_key(settings.path_preference);
    const auto& bitrates = index.bitrates;
    const auto& lengths = index.lengths;
    const auto& dates = index.dates;
    auto pick = [&](auto better) { return select(index, query, runs, folder_key, better); };
    switch (settings.track_preference) {
        case 2:
            return pick([&](uint32_t a, uint32_t b) { return bitrates[a] < bitrates[b]; });
        case 3:
            return pick([&](uint32_t a, uint32_t b) { return lengths[a] > lengths[b]; });
        case 4:
            return pick([&](uint32_t a, uint32_t b) { return lengths[a] < lengths[b]; });
        case 5:
            return pick(
                [&](uint32_t a, uint32_t b) { return stricmp_utf8(dates[a], dates[b]) > 0; });
        case 6:
            return pick(
                [&](uint32_t a, uint32_t b) { return stricmp_utf8(dates[a], dates[b]) < 0; });
        default:
            return pick([&](uint32_t a, uint32_t b) { return bitrates[a] > bitrates[b]; });
    }
}

}  // namespace

metadb_handle_ptr match_track(const track_query& query, const library_index& index,
                              const match_settings& settings) {
    // Both query keys in one buffer: one allocation per match instead of two.
    std::string keys;
    keys.reserve(query.title.size() + query.artist.size() + 16);
    utf8_fold_key_append(query.title, keys);
    const size_t title_end = keys.size();
    utf8_fold_key_append(query.artist, keys);
    const std::string_view all_keys(keys);
    std::vector<entry_run> runs;
    find_name_matches(index, all_keys.substr(0, title_end), all_keys.substr(title_end), runs);
    if (runs.empty() && settings.tolerant_matching) {
        std::vector<uint32_t> found;
        find_tolerant_matches(index, query, found);
        for (uint32_t i : found) runs.push_back({i, i + 1});
    }
    metadb_handle_ptr result;
    if (runs.size() == 1 && runs.front().end - runs.front().begin == 1)
        // The only copy wins whatever its folder, album or length: every mark falls on it.
        result = index.handles[runs.front().begin];
    else if (!runs.empty())
        result = select(index, query, runs, settings);
    if (!result && settings.output_unmatched) report_unmatched(query);
    return result;
}

void report_unmatched(const track_query& query) {
    console_printf("foo_mixdrift: unmatched: '%s' - '%s' - '%s'", query.artist, query.album,
                   query.title);
}

}  // namespace mxd
