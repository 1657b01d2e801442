// Many texts held end to end in one buffer: one allocation instead of one per text, and
// neighbouring entries share cache lines, which is what reading, sorting and searching a whole
// library touch most. Also holds fold keys (sdk/utf8.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/utf8.h"

namespace mxd {

class text_list {
public:
    size_t size() const noexcept { return ends_.size(); }
    bool empty() const noexcept { return ends_.empty(); }

    // Valid until the list is next changed.
    std::string_view operator[](size_t i) const noexcept {
        size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_.data() + begin, ends_[i] - begin);
    }

    void reserve(size_t count, size_t bytes) {
        ends_.reserve(count);
        text_.reserve(bytes);
    }
    void clear() noexcept {
        text_.clear();
        ends_.clear();
    }

    void add(std::string_view text) {
        text_.append(text);
        ends_.push_back(text_.size());
    }
    // Appends the fold key of text.
    void add_folded(std::string_view text) {
        utf8_fold_key_append(text, text_);
        ends_.push_back(text_.size());
    }

    // The bytes of all entries together.
    size_t text_size() const noexcept { return text_.size(); }

private:
    std::string text_;
    std::vector<size_t> ends_;  // end of entry i in text_; entry i begins where i - 1 ends
};

}  // namespace mxd
