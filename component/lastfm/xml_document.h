// Internal layout of a parsed tree: one block of text and three flat tables, so a tree costs a
// handful of allocations and is freed without walking it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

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
  std::uint32_t child_begin = 0;      // into document::children
  std::uint32_t child_count = 0;
};

struct attribute_record {
  span name;
  span value;
};

struct document : tree_header {
  // A copy of the parsed text; decoded strings overwrite their encoded form in place (decoding
  // never makes a string longer), so every string of the tree is a span of this block.
  std::unique_ptr<char[]> text;
  std::vector<node_record> nodes;  // [0] is the document node, then elements in document order
  std::vector<attribute_record> attributes;
  std::vector<std::uint32_t> children;  // node indices; each node's children are contiguous

  std::string_view view(span s) const noexcept {
    return s.offset == no_offset ? std::string_view{} : std::string_view(text.get() + s.offset, s.length);
  }
};

}  // namespace mxd::xml::detail

namespace mxd::xml {

struct node_access {
  static node make(detail::document* doc, std::uint32_t index) noexcept { return node(doc, index); }
  static detail::document* tree(const node& n) noexcept { return static_cast<detail::document*>(n.doc_); }
  static std::uint32_t index(const node& n) noexcept { return n.index_; }
};

}  // namespace mxd::xml
