// Fold keys (sdk/utf8.h) in index order, each with its first eight bytes as a number beside it.
// A binary search decides most of its steps on those numbers alone, reading one small array
// instead of the offsets and the text of each key it passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "matching/text_list.h"

namespace mxd {

// The key's first eight bytes, big-endian and zero-padded. Two heads that differ order as their
// keys do; equal heads leave the order to the rest of the keys.
inline uint64_t key_head(std::string_view key) noexcept {
    uint64_t head = 0;
    size_t n = key.size() < 8 ? key.size() : 8;
    for (size_t i = 0; i < n; ++i)
        head |= uint64_t{static_cast<unsigned char>(key[i])} << (56 - 8 * i);
    return head;
}

class key_list {
public:
    size_t size() const noexcept { return keys_.size(); }
    bool empty() const noexcept { return keys_.empty(); }
    std::string_view operator[](size_t i) const noexcept { return keys_[i]; }

    void reserve(size_t count, size_t bytes) {
        keys_.reserve(count, bytes);
        heads_.reserve(count);
    }
    void add(std::string_view key) {
        keys_.add(key);
        heads_.push_back(key_head(key));
    }

    // The keys at positions order[0], order[1]... of keys; heads[i] is key_head(keys[i]). Both are
    // released. Taking the heads made beside the keys spares a visit to each key's text in the
    // new order, which in a large library is a cache miss per key.
    static key_list gather(text_list&& keys, std::vector<uint64_t>&& heads,
                           const std::vector<uint32_t>& order) {
        key_list out;
        out.keys_ = text_list::gather(std::move(keys), order);
        out.heads_.reserve(order.size());
        constexpr size_t ahead = 16;
        for (size_t k = 0; k < order.size(); ++k) {
            if (k + ahead < order.size()) prefetch_hint(heads.data() + order[k + ahead]);
            out.heads_.push_back(heads[order[k]]);
        }
        heads = std::vector<uint64_t>();
        return out;
    }

    // The same, the keys' texts copied so that neighbours in the new order lie together: for
    // keys a search reads past its heads, whose texts lie in another order.
    static key_list copy_in_order(text_list&& keys, std::vector<uint64_t>&& heads,
                                  const std::vector<uint32_t>& order) {
        constexpr size_t ahead = 16;
        key_list out;
        out.reserve(order.size(), keys.text_size());
        for (size_t k = 0; k < order.size(); ++k) {
            if (k + 2 * ahead < order.size()) keys.prefetch_span(order[k + 2 * ahead]);
            if (k + ahead < order.size()) {
                keys.prefetch(order[k + ahead]);
                prefetch_hint(heads.data() + order[k + ahead]);
            }
            out.keys_.add(keys[order[k]]);
            out.heads_.push_back(heads[order[k]]);
        }
        keys = text_list();
        heads = std::vector<uint64_t>();
        return out;
    }

    uint64_t head(size_t i) const noexcept { return heads_[i]; }

    // Key i against key, whose head is given: negative, 0 or positive, as fold_key_compare.
    int compare(size_t i, std::string_view key, uint64_t head) const noexcept {
        if (heads_[i] != head) return heads_[i] < head ? -1 : 1;
        return fold_key_compare(keys_[i], key);
    }

private:
    text_list keys_;
    std::vector<uint64_t> heads_;
};

}  // namespace mxd
