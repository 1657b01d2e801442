// A looser fold than the fold key of sdk/utf8.h, for finding texts that people read as the same
// although their characters differ: compatibility forms (ligatures, full-width letters), accents
// and other combining marks removed, invisible characters (zero-width spaces and joiners, soft
// hyphens) dropped, every space character a plain space and every dash a '-'. Case is folded as in
// the fold key. Bytes that are not valid UTF-8 stay as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mxd {

// Replaces one code point before it is folded (returns it unchanged when it has nothing to say):
// the caller's own table for letters that are no base letter with a mark (ø, ł) and for
// punctuation it wants unified. Returning 0 drops the code point.
using utf8_code_point_map = char32_t (*)(char32_t code_point) noexcept;

// Appends the loose fold of text to out; map may be null. map sees every code point but ASCII
// letters and digits, which are only lowered; ASCII needs no call into the Unicode tables.
void utf8_loose_fold_append(std::string_view text, std::string& out, utf8_code_point_map map);

}  // namespace mxd
