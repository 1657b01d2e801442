#include "matching/key_order.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace mxd {

namespace {

// Keys are sorted eight bytes at a time: a run is sorted by the chunk at one offset, held in the
// entry itself, and only runs that agree on it look at the next chunk. Each key is read once per
// chunk that still decides something, rather than at every comparison of a string sort, which is
// what makes sorting a whole library cheap.
struct entry {
    uint64_t chunk;  // key bytes [offset, offset + 8), big-endian, zero-padded
    uint32_t used;   // how many of those bytes the key has
    uint32_t index;
};

void load(entry& e, std::string_view key, size_t offset) {
    size_t n = key.size() > offset ? std::min<size_t>(8, key.size() - offset) : 0;
    uint64_t chunk = 0;
    for (size_t i = 0; i < n; ++i)
        chunk |= uint64_t{static_cast<unsigned char>(key[offset + i])} << (56 - 8 * i);
    e.chunk = chunk;
    // A key that ends inside the chunk comes before a longer one with the same padded bytes.
    e.used = static_cast<uint32_t>(n);
}

// Sorts a run of entries whose keys agree on their first offset bytes. Runs of equal keys are
// noted in ties, when given, for their order by name.
void sort_run(entry* first, entry* last, const text_list& keys, size_t offset,
              std::vector<std::pair<entry*, entry*>>* ties) {
    // The keys lie in another order than the entries, so each is asked for some entries ahead
    // (and where it lies, twice as far).
    constexpr ptrdiff_t ahead = 16;
    for (entry* e = first; e != last; ++e) {
        if (last - e > 2 * ahead) keys.prefetch_span(e[2 * ahead].index);
        if (last - e > ahead) keys.prefetch(e[ahead].index, offset);
        load(*e, keys[e->index], offset);
    }
    std::sort(first, last, [](const entry& a, const entry& b) {
        return a.chunk != b.chunk ? a.chunk < b.chunk : a.used < b.used;
    });
    for (entry* group = first; group != last;) {
        entry* end = group + 1;
        while (end != last && end->chunk == group->chunk && end->used == group->used) ++end;
        if (end - group > 1) {
            if (group->used == 8)
                sort_run(group, end, keys, offset + 8, ties);
            else if (ties)  // the keys are equal
                ties->emplace_back(group, end);
        }
        group = end;
    }
}

}  // namespace

std::vector<uint32_t> key_order(const text_list& keys, const text_list& names,
                                const std::function<void(uint32_t)>& need_name) {
    std::vector<entry> entries(keys.size());
    for (size_t i = 0; i < entries.size(); ++i) entries[i].index = static_cast<uint32_t>(i);
    std::vector<std::pair<entry*, entry*>> ties;
    sort_run(entries.data(), entries.data() + entries.size(), keys, 0, &ties);
    // The names wanted are made in entry order, not in the sorted order, in which each would
    // be a visit to a far-off text.
    if (need_name) {
        std::vector<bool> tied(entries.size());
        for (const auto& [first, last] : ties)
            for (const entry* e = first; e != last; ++e) tied[e->index] = true;
        for (size_t i = 0; i < tied.size(); ++i)
            if (tied[i]) need_name(static_cast<uint32_t>(i));
    }
    for (const auto& [first, last] : ties) sort_run(first, last, names, 0, nullptr);
    std::vector<uint32_t> order(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) order[i] = entries[i].index;
    return order;
}

}  // namespace mxd
