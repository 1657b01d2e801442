/*
 * Checks that GUID text survives parsing and formatting, and that values handed to the formatter
 * are printed as data, never read as format text.
 */
#include <gtest/gtest.h>

#include "sdk/format.h"
#include "sdk/guid.h"

namespace {

TEST(Guid, ParseFormatRoundTrip) {
    const char* text = "{1E935325-B96A-4CB2-9644-1FEAEB329DD4}";
    auto g = mxd::guid_parse(text);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Data1, 0x1E935325u);
    EXPECT_EQ(g->Data4[7], 0xD4);
    EXPECT_EQ(mxd::guid_format(*g), text);
    // Hex digits parse in either case, while guid_format gives capitals.
    EXPECT_EQ(*mxd::guid_parse("{1e935325-b96a-4cb2-9644-1feaeb329dd4}"), *g);
    EXPECT_EQ(*g, mxd::guid_literal("{1E935325-B96A-4CB2-9644-1FEAEB329DD4}"));
    for (const char* bad : {"", "1E935325-B96A-4CB2-9644-1FEAEB329DD4", "{1E935325-B96A-4CB2-9644-1FEAEB329DDX}",
                            "{1E935325+B96A-4CB2-9644-1FEAEB329DD4}"})
        EXPECT_FALSE(mxd::guid_parse(bad)) << bad;
    EXPECT_TRUE(mxd::guid_compare(mxd::guid_null, *g) < 0);
}

TEST(Format, ValuesAreNeverTheFormat) {
    // The percent signs inside the first value must come out untouched and must not consume the
    // second value.
    EXPECT_EQ(mxd::format("foo: '%s' by '%s'", "100% %s", "x"), "foo: '100% %s' by 'x'");
    EXPECT_EQ(mxd::format("%u/%u: %s", 3u, 10u, "a"), "3/10: a");
    EXPECT_EQ(mxd::format("%s and %s", "one"), "one and ");  // a missing value prints nothing
    EXPECT_EQ(mxd::format("100%%"), "100%");
}

}  // namespace
