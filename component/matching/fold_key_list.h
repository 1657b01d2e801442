// Fold keys (sdk/utf8.h) of many texts, held end to end in one buffer: one allocation instead of
// one per key, and neighbouring keys share cache lines, which is what a binary search and a sort
// over a whole library touch most.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/utf8.h"

namespace mxd {

class fold_key_list {
public:
    size_t size() const noexcept { return ends_.size(); }
    bool empty() const noexcept { return ends_.empty(); }

    std::string_view operator[](size_t i) const noexcept {
        size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_.data() + begin, ends_[i] - begin);
    }

    void reserve(size_t keys, size_t bytes) {
        ends_.reserve(keys);
        text_.reserve(bytes);
    }
    void clear() noexcept {
        text_.clear();
        ends_.clear();
    }

    // Appends the fold key of text.
    void add_folded(std::string_view text) {
        utf8_fold_key_append(text, text_);
        ends_.push_back(text_.size());
    }
    // Appends a key that is already folded.
    void add_key(std::string_view key) {
        text_.append(key);
        ends_.push_back(text_.size());
    }

    size_t text_size() const noexcept { return text_.size(); }

private:
    std::string text_;
    std::vector<size_t> ends_;  // end of key i in text_; key i begins where key i-1 ends
};

}  // namespace mxd
