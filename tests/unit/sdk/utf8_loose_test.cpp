// The loose fold against utf8proc folding the whole text at once: the folder's per-character
// table for short characters must give the same bytes in every context that matters (after a
// letter, before combining marks, beside longer characters).
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <cstdlib>
#include <string>

#include "sdk/utf8_loose.h"

namespace {

char32_t test_map(char32_t c) noexcept {
    if (c == U'"' || c == 0x2019) return U'\'';
    if (c == 0x00F8) return U'o';
    if (c == U'#') return 0;
    return c;
}

utf8proc_int32_t reference_map(utf8proc_int32_t c, void*) {
    char32_t to = test_map(static_cast<char32_t>(c));
    return to == 0 ? 0x200B : static_cast<utf8proc_int32_t>(to);
}

std::string reference(const std::string& text) {
    const auto options = static_cast<utf8proc_option_t>(
        UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT | UTF8PROC_CASEFOLD |
        UTF8PROC_IGNORE | UTF8PROC_STRIPMARK | UTF8PROC_LUMP);
    utf8proc_uint8_t* out = nullptr;
    utf8proc_ssize_t n =
        utf8proc_map_custom(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                            static_cast<utf8proc_ssize_t>(text.size()), &out, options,
                            reference_map, nullptr);
    std::string s = n >= 0 ? std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)) : "?";
    std::free(out);
    return s;
}

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

TEST(Utf8Loose, EveryShortCharacterFoldsAsUtf8procFoldsTheWholeText) {
    const mxd::utf8_loose_folder folder(test_map);
    for (char32_t c = 1; c < 0x800; ++c) {
        // Beside a letter, a combining acute, a three-byte letter and a full-width one.
        for (const std::string& text :
             {"A" + utf8(c) + "b", utf8(c) + "\xCC\x81" + "Z", "\xE6\x9D\xB1" + utf8(c),
              utf8(c) + "\xEF\xBC\xA1" + utf8(c)}) {
            std::string got;
            folder.append(text, got);
            ASSERT_EQ(got, reference(text)) << "U+" << std::hex << static_cast<uint32_t>(c);
        }
    }
}

TEST(Utf8Loose, WhatItFolds) {
    const mxd::utf8_loose_folder folder(test_map);
    const std::pair<const char*, const char*> cases[] = {
        {"Motörhead", "motorhead"},
        {"S\xC3\xB8ren", "soren"},                     // by the map
        {"\xEF\xAC\x81re", "fire"},                    // ligature
        {"Str\xE2\x80\x8Bing\xC2\xAD", "string"},      // zero-width space, soft hyphen
        {"a\xC2\xA0" "b\xE2\x80\x93" "c", "a b-c"},    // no-break space, en dash
        {"Don\xE2\x80\x99t #1", "don't 1"},            // mapped, dropped
        {"Caf\xE9 ok", "caf\xE9 ok"},                  // an invalid byte stays
    };
    for (auto [text, folded] : cases) {
        std::string got;
        folder.append(text, got);
        EXPECT_EQ(got, folded) << text;
    }
}

}  // namespace
