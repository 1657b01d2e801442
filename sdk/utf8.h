// Case-insensitive UTF-8 comparison.
//
// Texts compare by their fold key: full Unicode case folding and canonical composition (NFC), so
// "Björk" equals "BJÖRK", "straße" equals "STRASSE", and a "Café" written with a combining accent
// equals the precomposed one. Tags written on other systems are often decomposed, and people see
// such texts as the same. Bytes that are not valid UTF-8 stay in the key as they are. Keys compare
// as unsigned bytes, which makes the comparison a total order for sorting and binary search, and
// the partial form is the prefix test of that same order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mxd {

// The fold key of a text; equal keys mean equal apart from letter case and composition.
std::string utf8_fold_key(std::string_view text);
// Appends the fold key of text to out (avoids a new string per key in bulk work).
void utf8_fold_key_append(std::string_view text, std::string& out);

// The code point whose UTF-8 sequence starts text, and that sequence's length in bytes; length 0
// when text is empty or does not start with a well-formed sequence (stray or cut continuation
// bytes, overlong forms, surrogates, beyond U+10FFFF).
struct utf8_step {
    char32_t code_point = 0;
    size_t length = 0;
};
utf8_step utf8_next(std::string_view text) noexcept;

// Order of two fold keys: negative, 0 or positive.
int fold_key_compare(std::string_view a, std::string_view b) noexcept;
// 0 when key a begins with key b; otherwise the order of a's first |b| bytes against b.
int fold_key_compare_prefix(std::string_view a, std::string_view b) noexcept;

}  // namespace mxd

// Negative, 0 or positive, as a's fold key orders against b's.
int stricmp_utf8(std::string_view a, std::string_view b);
// The same, for texts given by pointer and length.
int stricmp_utf8_ex(const char* a, size_t len_a, const char* b, size_t len_b);
// 0 when a begins with b under the same folding (so an empty b always gives 0).
int stricmp_utf8_partial(std::string_view a, std::string_view b);
