#include "matching/track_matcher.h"

#include <algorithm>
#include <string_view>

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

// Candidates (index positions) whose path begins with the preference come first. Each part is
// sorted afterwards, and equal sort keys may come out in any order, so the parts need not keep
// the order they were visited in. An empty preference prefers every candidate.
size_t partition_by_path(const library_index& index, const std::string& preference,
                         std::vector<uint32_t>& candidates) {
    if (preference.empty()) return candidates.size();
    const std::string key = utf8_fold_key(preference);
    std::string scratch;
    auto preferred = [&](uint32_t i) { return path_begins_with(index.paths[i], key, scratch); };
    auto others = std::partition(candidates.begin(), candidates.end(), preferred);
    return static_cast<size_t>(others - candidates.begin());
}

// Equal apart from letter case. Only the empty text folds to the empty key, so the feed's empty
// album needs no fold of the candidate's.
bool same_text(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    return stricmp_utf8(a, b) == 0;
}

// Sorts [first, last) by the preference's key, best first.
void order_by_preference(const library_index& index, unsigned preference,
                         std::vector<uint32_t>::iterator first,
                         std::vector<uint32_t>::iterator last) {
    if (preference < 1 || preference > 6) preference = 1;
    switch ((preference + 1) / 2) {
        case 1:
            std::sort(first, last, [&](uint32_t a, uint32_t b) {
                return index.bitrates[a] < index.bitrates[b];
            });
            break;
        case 2:
            std::sort(first, last,
                      [&](uint32_t a, uint32_t b) { return index.lengths[a] < index.lengths[b]; });
            break;
        default:
            std::sort(first, last, [&](uint32_t a, uint32_t b) {
                return stricmp_utf8(index.dates[a], index.dates[b]) < 0;
            });
            break;
    }
    // Highest bit rate, longest and latest are the odd values: the ascending order taken back to
    // front.
    if (preference % 2 == 1) std::reverse(first, last);
}

// The first candidate agreeing in album, length and track number; else the first agreeing in
// album and length, else in album, else the first candidate. Candidates have passed the name
// check already.
metadb_handle_ptr select(const library_index& index, const track_query& query,
                         const std::vector<uint32_t>& candidates) {
    const uint32_t none = no_value;
    uint32_t album_mark = none, length_mark = none;
    for (uint32_t i : candidates) {
        if (!same_text(index.albums[i], query.album)) continue;
        if (album_mark == none) album_mark = i;
        if (index.lengths[i] != query.length) continue;
        if (length_mark == none) length_mark = i;
        if (index.tracknumbers[i] == query.tracknumber) return index.handles[i];
    }
    if (length_mark != none) return index.handles[length_mark];
    if (album_mark != none) return index.handles[album_mark];
    return index.handles[candidates.front()];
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
    std::vector<uint32_t> candidates;
    find_name_matches(index, all_keys.substr(0, title_end), all_keys.substr(title_end), candidates);
    if (candidates.empty() && settings.tolerant_matching)
        find_tolerant_matches(index, query, candidates);
    metadb_handle_ptr result;
    if (candidates.size() == 1) {
        // The only copy wins whatever its folder, album or length: every mark falls on it.
        result = index.handles[candidates.front()];
    } else if (!candidates.empty()) {
        auto first = candidates.begin();
        auto others = first + static_cast<std::ptrdiff_t>(
                                  partition_by_path(index, settings.path_preference, candidates));
        order_by_preference(index, settings.track_preference, first, others);
        order_by_preference(index, settings.track_preference, others, candidates.end());
        result = select(index, query, candidates);
    }
    if (!result && settings.output_unmatched) report_unmatched(query);
    return result;
}

void report_unmatched(const track_query& query) {
    console_printf("foo_mixdrift: unmatched: '%s' - '%s' - '%s'", query.artist, query.album,
                   query.title);
}

}  // namespace mxd
