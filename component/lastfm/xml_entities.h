// Decoding of entity and character references in text runs and attribute values.
#pragma once

namespace mxd::xml::detail {

enum class decode_status { ok, malformed };

// Decodes [begin, end) in place and sets `out_end` to the end of the decoded bytes. Knows the five
// named entities (ASCII case folded) and decimal/hex character references, written as UTF-8.
// With `text_was_cut`, a reference left incomplete by the end of the range is dropped instead of
// being malformed (the range is the tail of a text that was cut short).
decode_status decode_references(char* begin, char* end, bool text_was_cut, char*& out_end) noexcept;

}  // namespace mxd::xml::detail
