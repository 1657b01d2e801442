/*
 * Finds entries whose loosened title and artist agree with a query's. The constructor reduces
 * every entry to tolerant keys and sorts one number per entry, hash bits above position. A search
 * hashes its keys the same way, walks the run of equal hash bits and compares the keys themselves,
 * so a collision costs time but adds no match. The index is built by the first query on a library
 * that is not empty.
 */
#include "matching/tolerant_index.h"

#include <algorithm>
#include <functional>
#include <string>

#include "matching/library_index.h"
#include "matching/tolerant_keys.h"
#include "matching/track_matcher.h"

namespace mxd {

namespace {

uint64_t hash_of(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}

uint64_t hash_of(std::string_view title_key, std::string_view artist_key) {
    // The multiplication keeps the two hashes from cancelling to 0 when title and artist are
    // equal.
    return hash_of(title_key) * 0x9E3779B97F4A7C15ull ^ hash_of(artist_key);
}

// The high half of a hash, in the high half of an entry.
uint64_t entry_of(uint64_t hash, uint32_t position) {
    return (hash & 0xFFFFFFFF00000000ull) | position;
}

}  // namespace

tolerant_index::tolerant_index(const library_index& index) : by_artist_(index.sorted_by_artist) {
    const size_t n = index.size();
    titles_.reserve(n, index.titles.text_size());
    artists_.reserve(n, index.artists.text_size());
    hashed_.reserve(n);
    std::string key;
    // The texts lie in the library's order, not the index's, so each is asked for some
    // entries ahead.
    constexpr size_t ahead = 16;
    for (size_t i = 0; i < n; ++i) {
        if (i + ahead < n) {
            index.titles.prefetch(i + ahead);
            index.artists.prefetch(i + ahead);
        }
        tolerant_title_key(index.titles[i], key);
        titles_.add(key);
        tolerant_artist_key(index.artists[i], key);
        artists_.add(key);
        // Partial mode hashes the artist alone: a title that is only a beginning of the query's
        // would hash differently.
        uint64_t h = by_artist_ ? hash_of(artists_[i]) : hash_of(titles_[i], artists_[i]);
        hashed_.push_back(entry_of(h, static_cast<uint32_t>(i)));
    }
    std::sort(hashed_.begin(), hashed_.end());
}

void tolerant_index::find(std::string_view title_key, std::string_view artist_key,
                          std::vector<uint32_t>& out) const {
    const uint64_t h = by_artist_ ? hash_of(artist_key) : hash_of(title_key, artist_key);
    // Position 0 gives the lowest number with these hash bits, so lower_bound lands on the start
    // of the run.
    const uint64_t lowest = entry_of(h, 0);
    auto first = std::lower_bound(hashed_.begin(), hashed_.end(), lowest);
    for (auto it = first; it != hashed_.end() && (*it >> 32) == (lowest >> 32); ++it) {
        const auto i = static_cast<uint32_t>(*it);
        if (artists_[i] != artist_key) continue;
        // In partial mode entry "song" passes for query "song two"; query "son" fails, as substr
        // stops at its end.
        bool title_passes = by_artist_ ? title_key.substr(0, titles_[i].size()) == titles_[i]
                                       : titles_[i] == title_key;
        if (title_passes) out.push_back(i);
    }
}

const tolerant_index& lazy_tolerant_index::get(const library_index& index) const {
    if (!state_) state_ = std::make_unique<state>();  // moved from, then used again
    std::call_once(state_->once, [&] { state_->index = std::make_unique<tolerant_index>(index); });
    return *state_->index;
}

void find_tolerant_matches(const library_index& index, const track_query& query,
                           std::vector<uint32_t>& out) {
    if (index.size() == 0) return;
    const tolerant_index& tolerant = index.tolerant.get(index);
    std::string title, artist;
    tolerant_title_key(query.title, title);
    tolerant_artist_key(query.artist, artist);
    tolerant.find(title, artist, out);
    if (!out.empty()) return;
    // "a & b" is tried again as "a"; without a separator first is empty and out stays empty.
    std::string_view first = first_credited_artist(artist);
    if (!first.empty()) tolerant.find(title, first, out);
}

}  // namespace mxd
