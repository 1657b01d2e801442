// Look-ups on a parsed tree. Each one answers the empty answer for the empty node.
#include "lastfm/xml_reader.h"

#include <cstring>

#include "lastfm/xml_bytes.h"
#include "lastfm/xml_document.h"

namespace mxd::xml {
namespace {

// Resolves a handle to its record in the tree's flat node array, then answers from the slices that
// record describes: a begin and a count into the one child array or the one attribute array of the
// document. Child searches are linear scans that report a miss as the child count, which the
// callers test for. The pair of pointers is borrowed and takes no hold on the tree, so the handle
// it came from must outlive it. Text is handed out as views into the document, not as copies.
struct located {
    const detail::document* doc;
    const detail::node_record* rec;
};

inline located locate(const node& n) noexcept {
    const detail::document* doc = node_access::tree(n);
    if (doc == nullptr) return {nullptr, nullptr};
    return {doc, &doc->nodes[node_access::index(n)]};
}

inline unsigned char fold(unsigned char c) noexcept {
    // The subtraction wraps in eight bits, so one comparison tests both ends of the range: 'Z'
    // gives 25 and is folded, 'a' gives 32 and '@' gives 255, and both stay as they are. Bytes
    // from 0x80 up are never folded.
    return static_cast<unsigned char>(c - 'A') < 26u ? static_cast<unsigned char>(c | 0x20u) : c;
}

// Index among the children of `at` of the first one called `wanted` from `from`, or count.
[[gnu::always_inline]] inline std::size_t find_child(const located& at, std::string_view wanted,
                                                     std::size_t from) noexcept {
    const std::size_t count = at.rec->child_count;
    const std::uint32_t* ids = at.doc->children.data() + at.rec->child_begin;
    for (std::size_t i = from; i < count; ++i) {
        const detail::span name = at.doc->nodes[ids[i]].name;
        // Both comparisons below read wanted.size() bytes of the name, so the lengths must agree
        // first.
        if (name.length != wanted.size()) continue;
        // Names are mostly written as looked up: a plain compare first, folding only if it fails.
        const char* text = at.doc->text.get() + name.offset;
        if (detail::same_bytes_within(text, wanted.data(), wanted.size()) ||
            names_equal(std::string_view(text, wanted.size()), wanted))
            return i;
    }
    return count;
}

}  // namespace

namespace detail {
void destroy_tree(tree_header* tree) noexcept {
    // The header has no virtual destructor, so the delete must go through the derived type.
    delete static_cast<document*>(tree);
}
}  // namespace detail

bool names_equal(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] &&
            fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

namespace {
// Both forms of child(), each compiled with the search inlined: the walk of a reply calls them
// several times for every entry.
[[gnu::always_inline]] inline node child_from(const node& parent, std::string_view name,
                                              std::size_t& cursor) {
    const located at = locate(parent);
    if (at.doc == nullptr) return {};
    const std::size_t i = find_child(at, name, cursor);
    // A cursor at or past the end also lands here, since the search then returns the count without
    // reading a child.
    if (i >= at.rec->child_count) return {};
    // For children a, b, a and the name a, a cursor of 0 becomes 1, then 3; the third call finds
    // nothing and leaves it at 3.
    cursor = i + 1;
    return node_access::make(node_access::tree(parent), at.doc->children[at.rec->child_begin + i]);
}
}  // namespace

node child(const node& parent, std::string_view name) {
    std::size_t cursor = 0;
    return child_from(parent, name, cursor);
}

node child(const node& parent, std::string_view name, std::size_t& cursor) {
    return child_from(parent, name, cursor);
}

std::size_t child_count(const node& parent, std::string_view name) {
    const located at = locate(parent);
    if (at.doc == nullptr) return 0;
    std::size_t n = 0;
    for (std::size_t i = find_child(at, name, 0); i < at.rec->child_count;
         i = find_child(at, name, i + 1))
        ++n;
    return n;
}

std::optional<std::string_view> first_text(const node& n) {
    const located at = locate(n);
    // The offset tells a missing text run from one that is present but empty, which a length of
    // zero could not.
    if (at.doc == nullptr || at.rec->first_text.offset == detail::no_offset) return std::nullopt;
    return at.doc->view(at.rec->first_text);
}

std::optional<std::string_view> attribute(const node& n, std::string_view name) {
    const located at = locate(n);
    if (at.doc == nullptr) return std::nullopt;
    const detail::attribute_record* a = at.doc->attributes.data() + at.rec->attribute_begin;
    for (std::uint32_t i = 0; i < at.rec->attribute_count; ++i) {
        if (!names_equal(at.doc->view(a[i].name), name)) continue;
        // The first attribute of that name decides: when it has no value, a later one of the same
        // name is not consulted.
        if (a[i].value.offset == detail::no_offset) return std::nullopt;
        return at.doc->view(a[i].value);
    }
    return std::nullopt;
}

std::size_t attribute_count(const node& n) {
    const located at = locate(n);
    return at.doc == nullptr ? 0 : at.rec->attribute_count;
}

attribute_entry attribute_at(const node& n, std::size_t index) {
    const located at = locate(n);
    // The index counts within this node's own attributes, so it must be checked here: past the
    // count lie records outside this node's slice.
    if (at.doc == nullptr || index >= at.rec->attribute_count) return {};
    const detail::attribute_record& a = at.doc->attributes[at.rec->attribute_begin + index];
    attribute_entry entry{at.doc->view(a.name), std::nullopt};
    if (a.value.offset != detail::no_offset) entry.value = at.doc->view(a.value);
    return entry;
}

std::string_view name(const node& n) {
    const located at = locate(n);
    return at.doc == nullptr ? std::string_view{} : at.doc->view(at.rec->name);
}

bool is_empty(const node& n) noexcept {
    return node_access::tree(n) == nullptr;
}

}  // namespace mxd::xml
