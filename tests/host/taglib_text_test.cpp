#include "host/services/library/taglib_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The host's conversion gives TagLib's own result for every kind of text a tag may hold,
// broken surrogate pairs among them.
TEST(TaglibText, GivesTagLibsOwnUtf8) {
    struct text_case {
        std::wstring units;  // TagLib's UTF-16 units
        std::string utf8;
    };
    const text_case cases[] = {
        {L"", ""},
        {L"Intro", "Intro"},
        {{0xe9, L'x'}, "\xc3\xa9x"},                                // two bytes
        {{0x4e2d, 0x6587}, "\xe4\xb8\xad\xe6\x96\x87"},              // three bytes each
        {{0xd83c, 0xdfb5, L'a'}, "\xf0\x9f\x8e\xb5" "a"},            // a pair: four bytes
        {{0xffff}, "\xef\xbf\xbf"},
        {{L'a', 0, L'b'}, std::string("a\0b", 3)},                  // a NUL stays
        {{0xd800}, ""},                                              // a lead at the end
        {{0xd800, L'a'}, ""},                                        // a lead without its trail
        {{L'a', 0xdc00}, ""},                                        // a trail alone
    };
    for (const auto& c : cases) {
        const TagLib::String text(c.units);
        ASSERT_EQ(std::wstring(text.toCWString(), text.size()), c.units);
        EXPECT_EQ(host::utf8_of(text), c.utf8);
        EXPECT_EQ(host::utf8_of(text), text.to8Bit(true));
    }
}

}  // namespace
