// Internal layout of a parsed tree: one block of text and three flat tables, so a tree costs a
// handful of allocations and is freed without walking it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

#include "lastfm/xml_reader.h"

namespace mxd::xml::detail {

inline constexpr std::uint32_t no_offset = UINT32_MAX;

struct span {
    std::uint32_t offset = no_offset;  // into document::text; no_offset means absent
    std::uint32_t length = 0;
};

struct node_record {
    span name;
    span first_text;
    std::uint32_t attribute_begin = 0;  // into document::attributes
    std::uint32_t attribute_count = 0;
    std::uint32_t child_begin = 0;  // into document::children
    std::uint32_t child_count = 0;
};

struct attribute_record {
    span name;
    span value;
};

// A growable array of trivially copyable records with an inlined append; growth is rare.
template <typename T>
class flat_array {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    T* data() noexcept { return data_.get(); }
    const T* data() const noexcept { return data_.get(); }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    T& back() noexcept { return data_[size_ - 1]; }

    void reserve(std::size_t n) {
        if (n > capacity_) reallocate(n);
    }
    T& push_back(const T& value) {
        if (size_ == capacity_) reallocate(capacity_ < 8 ? 16 : capacity_ * 2);
        T* slot = data_.get() + size_++;
        *slot = value;
        return *slot;
    }
    void append(const T* from, std::size_t n) {
        if (n > capacity_ - size_) reallocate(std::max(size_ + n, capacity_ * 2));
        std::memcpy(data_.get() + size_, from, n * sizeof(T));
        size_ += n;
    }
    void pop_back() noexcept { --size_; }
    void shrink_to(std::size_t n) noexcept { size_ = n; }

private:
    // Records are written before they are read, so new room is left unset (records with
    // default member values would otherwise be constructed one by one).
    struct release_storage {
        void operator()(T* p) const noexcept { ::operator delete(p); }
    };

    void reallocate(std::size_t capacity) {
        std::unique_ptr<T[], release_storage> bigger(
            static_cast<T*>(::operator new(capacity * sizeof(T))));
        if (size_ != 0) std::memcpy(bigger.get(), data_.get(), size_ * sizeof(T));
        data_ = std::move(bigger);
        capacity_ = capacity;
    }

    std::unique_ptr<T[], release_storage> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

struct document : tree_header {
    // A copy of the parsed text; decoded strings overwrite their encoded form in place (decoding
    // never makes a string longer), so every string of the tree is a span of this block.
    std::unique_ptr<char[]> text;
    flat_array<node_record> nodes;  // [0] is the document node, then elements in document order
    flat_array<attribute_record> attributes;
    flat_array<std::uint32_t> children;  // node indices; each node's children are contiguous

    std::string_view view(span s) const noexcept {
        return s.offset == no_offset ? std::string_view{}
                                     : std::string_view(text.get() + s.offset, s.length);
    }
};

}  // namespace mxd::xml::detail

namespace mxd::xml {

struct node_access {
    static node make(detail::document* doc, std::uint32_t index) noexcept {
        return node(doc, index);
    }
    static detail::document* tree(const node& n) noexcept {
        return static_cast<detail::document*>(n.doc_);
    }
    static std::uint32_t index(const node& n) noexcept { return n.index_; }
};

}  // namespace mxd::xml
