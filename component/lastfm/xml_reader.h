// A small, forgiving XML reader for Last.fm replies and XSPF files.
//
// parse_document turns a whole text into a tree of element nodes; the look-ups below answer
// questions about one node. Every look-up that finds nothing returns the empty node, and every
// question asked of the empty node has the empty answer, so look-ups chain without checks.
//
// Handles are cheap to copy and keep their whole tree alive: a node (and every string_view it
// hands out) stays valid while any handle of its tree exists. A tree and its handles belong to
// the thread that parsed it (the count is not atomic). The empty node has no tree and may be
// used from any thread. Nothing here throws except std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace mxd::xml {

namespace detail {
// The count every handle of a tree holds; the tree itself lives in xml_document.h.
struct tree_header {
    std::size_t holders = 1;
};
void destroy_tree(tree_header* tree) noexcept;
inline void retain(tree_header* tree) noexcept {
    if (tree != nullptr) ++tree->holders;
}
inline void release(tree_header* tree) noexcept {
    if (tree != nullptr && --tree->holders == 0) destroy_tree(tree);
}
}  // namespace detail

class node {
public:
    node() noexcept = default;  // the empty node
    node(const node& other) noexcept : doc_(other.doc_), index_(other.index_) {
        detail::retain(doc_);
    }
    node(node&& other) noexcept : doc_(other.doc_), index_(other.index_) { other.doc_ = nullptr; }
    node& operator=(const node& other) noexcept {
        detail::retain(other.doc_);
        detail::release(doc_);
        doc_ = other.doc_;
        index_ = other.index_;
        return *this;
    }
    node& operator=(node&& other) noexcept {
        if (this != &other) {
            detail::release(doc_);
            doc_ = other.doc_;
            index_ = other.index_;
            other.doc_ = nullptr;
        }
        return *this;
    }
    ~node() { detail::release(doc_); }

private:
    friend struct node_access;
    node(detail::tree_header* doc, std::uint32_t index) noexcept : doc_(doc), index_(index) {
        detail::retain(doc_);
    }

    detail::tree_header* doc_ = nullptr;  // null for the empty node
    std::uint32_t index_ = 0;
};

struct attribute_entry {
    std::string_view name;                  // "" past the last attribute
    std::optional<std::string_view> value;  // none when the attribute has no value
};

// The top node of `text`: the element named top_name (ASCII case folded) when given, else the
// single top-level element, else the nameless document node. The empty node when the text is
// malformed beyond what is tolerated (a text cut short is tolerated), holds more elements and
// attributes than 65,536 plus one per 16 bytes (unusable: it would take many times its size in
// memory), or top_name is not found.
node parse_document(std::string_view text, std::string_view top_name = {});

// The first child element called `name`.
node child(const node& parent, std::string_view name);
// The first child element called `name` at or after `cursor` (a position among all child
// elements). On success the cursor moves just behind it; on failure it is left alone.
node child(const node& parent, std::string_view name, std::size_t& cursor);
std::size_t child_count(const node& parent, std::string_view name);

// The node's first text run, decoded and trimmed; none when it has no text run.
std::optional<std::string_view> first_text(const node& n);
// The value of the first attribute called `name`; none when absent or without value.
std::optional<std::string_view> attribute(const node& n, std::string_view name);
std::size_t attribute_count(const node& n);
attribute_entry attribute_at(const node& n, std::size_t index);

std::string_view name(const node& n);  // "" for the empty and the document node
bool is_empty(const node& n) noexcept;

// ASCII case folding comparison, the rule for every name above.
bool names_equal(std::string_view a, std::string_view b) noexcept;

}  // namespace mxd::xml
