// Many texts held end to end in one buffer: one allocation instead of one per text, and
// neighbouring entries share cache lines, which is what reading, sorting and searching a whole
// library touch most. Also holds fold keys (sdk/utf8.h). Each entry is a span of the buffer, so a
// list in another order (gathered) shares the buffer instead of copying the texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/utf8.h"

namespace mxd {

// Starts loading *p, for a walk in an order of its own that would otherwise wait on each value
// in turn. Only a hint: no effect on the contents.
inline void prefetch_hint(const void* p) noexcept {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

class text_list {
public:
    // The longest text an entry holds (a span keeps its size in 24 bits).
    static constexpr size_t max_text = (size_t{1} << 24) - 1;

    size_t size() const noexcept { return spans_.size(); }
    bool empty() const noexcept { return spans_.empty(); }

    // Valid until the list is next changed.
    std::string_view operator[](size_t i) const noexcept {
        const uint64_t span = spans_[i];
        return std::string_view(text_.data() + (span >> 24), span & max_text);
    }

    void reserve(size_t count, size_t bytes) {
        spans_.reserve(count);
        text_.reserve(bytes);
    }
    void clear() noexcept {
        text_.clear();
        spans_.clear();
    }

    // Throws std::length_error for a text longer than max_text.
    void add(std::string_view text) {
        const size_t begin = text_.size();
        text_.append(text);
        add_span(begin);
    }
    // count new empty entries, which set_folded and set_same may fill later in any order.
    void add_empty(size_t count) { spans_.resize(spans_.size() + count, 0); }
    // Makes entry i the fold key of text.
    void set_folded(size_t i, std::string_view text) {
        const size_t begin = text_.size();
        utf8_fold_key_append(text, text_);
        spans_[i] = span_from(begin);
    }
    // Makes entry i hold the text of entry j (without a copy of it).
    void set_same(size_t i, size_t j) { spans_[i] = spans_[j]; }

    // The entries of from at positions order[0], order[1]... sharing from's buffer; from is left
    // empty.
    static text_list gather(text_list&& from, const std::vector<uint32_t>& order) {
        text_list out;
        out.text_ = std::move(from.text_);
        out.spans_.reserve(order.size());
        constexpr size_t ahead = 16;
        for (size_t k = 0; k < order.size(); ++k) {
            if (k + ahead < order.size()) prefetch_hint(from.spans_.data() + order[k + ahead]);
            out.spans_.push_back(from.spans_[order[k]]);
        }
        from = text_list();
        return out;
    }

    // Starts loading entry i's text from byte offset on (prefetch_hint).
    void prefetch(size_t i, size_t offset = 0) const noexcept {
        prefetch_hint(text_.data() + (spans_[i] >> 24) + offset);
    }

    // Starts loading where entry i's text lies. In a shuffled walk that span is itself a miss,
    // which a prefetch of the text would wait on: the walk asks for it twice as far ahead.
    void prefetch_span(size_t i) const noexcept { prefetch_hint(spans_.data() + i); }

    // The bytes the entries hold (a text repeated or gathered from another list counts once).
    size_t text_size() const noexcept { return text_.size(); }

private:
    void add_span(size_t begin) { spans_.push_back(span_from(begin)); }
    // The span of the text appended from begin on.
    uint64_t span_from(size_t begin) {
        const size_t size = text_.size() - begin;
        if (size > max_text) {
            text_.resize(begin);
            throw std::length_error("a text of more than 16 MiB in the library index");
        }
        return uint64_t{begin} << 24 | size;
    }

    std::string text_;
    std::vector<uint64_t> spans_;  // entry i: its offset in text_ << 24 | its size
};

}  // namespace mxd
