// The second search of the matcher: library entries whose tolerant keys (tolerant_keys.h) equal
// the query's, for a query the exact search found nothing for. Its index is built from the
// library index the first time a query needs it, once per job; a job whose every entry matches
// exactly never pays for it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "matching/text_list.h"

namespace mxd {

struct library_index;
struct track_query;

class tolerant_index {
public:
    explicit tolerant_index(const library_index& index);

    // Positions whose keys equal the given ones, ascending. Partial mode (an index sorted by
    // artist): the artist keys equal and the query's title key begins with the entry's.
    void find(std::string_view title_key, std::string_view artist_key,
              std::vector<uint32_t>& out) const;

private:
    bool by_artist_;
    text_list titles_, artists_;  // tolerant keys in index order
    // The searched keys' 32-bit hash above the position, sorted: one number per entry sorts and
    // searches quicker than a pair. Entries of equal hash are checked against the keys.
    std::vector<uint64_t> hashed_;
};

// The member of library_index that holds its tolerant index once built. Building is thread-safe;
// a copy of a library index starts without one.
class lazy_tolerant_index {
public:
    lazy_tolerant_index() : state_(std::make_unique<state>()) {}
    lazy_tolerant_index(const lazy_tolerant_index&) : lazy_tolerant_index() {}
    lazy_tolerant_index& operator=(const lazy_tolerant_index&) {
        state_ = std::make_unique<state>();
        return *this;
    }
    lazy_tolerant_index(lazy_tolerant_index&&) noexcept = default;
    lazy_tolerant_index& operator=(lazy_tolerant_index&&) noexcept = default;

    const tolerant_index& get(const library_index& index) const;
    bool built() const noexcept { return state_ && state_->index; }

private:
    struct state {
        std::once_flag once;
        std::unique_ptr<tolerant_index> index;
    };
    mutable std::unique_ptr<state> state_;
};

// Appends to out (empty) the entries the second search finds for query: same tolerant title and
// artist; failing that, for a query crediting several artists, the first of them.
void find_tolerant_matches(const library_index& index, const track_query& query,
                           std::vector<uint32_t>& out);

}  // namespace mxd
