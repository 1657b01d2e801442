#include "matching/key_order.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string_view>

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

// How entries of equal keys are ordered: by their names, each made by need_name (when given)
// before it is read.
struct name_order {
    const text_list& names;
    const std::function<void(uint32_t)>& need_name;
};

// Sorts a run of entries whose keys agree on their first offset bytes; then, if by_name is
// given, the runs of equal keys by their names.
void sort_run(entry* first, entry* last, const text_list& keys, size_t offset,
              const name_order* by_name) {
    // The keys lie in another order than the entries, so each is asked for some entries ahead.
    constexpr ptrdiff_t ahead = 16;
    for (entry* e = first; e != last; ++e) {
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
            if (group->used == 8) {
                sort_run(group, end, keys, offset + 8, by_name);
            } else if (by_name) {  // the keys are equal
                if (by_name->need_name)
                    for (entry* e = group; e != end; ++e) by_name->need_name(e->index);
                sort_run(group, end, by_name->names, 0, nullptr);
            }
        }
        group = end;
    }
}

}  // namespace

std::vector<uint32_t> key_order(const text_list& keys, const text_list& names,
                                const std::function<void(uint32_t)>& need_name) {
    std::vector<entry> entries(keys.size());
    for (size_t i = 0; i < entries.size(); ++i) entries[i].index = static_cast<uint32_t>(i);
    const name_order by_name{names, need_name};
    sort_run(entries.data(), entries.data() + entries.size(), keys, 0, &by_name);
    std::vector<uint32_t> order(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) order[i] = entries[i].index;
    return order;
}

}  // namespace mxd
