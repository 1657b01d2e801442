// The two encodings of text the host did not write itself: display_text for a person's terminal,
// json_string for programs. Neither lets a control byte or a byte that is not UTF-8 through.
#include <gtest/gtest.h>

#include <string>

#include "host/common/display_text.h"
#include "host/commands/json_text.h"

namespace {

struct row {
    const char* what;
    std::string text;
    std::string display;
    std::string json;  // without the quotes
};

const row rows[] = {
    {"plain and non-ASCII text", "Björk – Jóga 😀", "Björk – Jóga 😀", "Björk – Jóga 😀"},
    {"colour sequence", "Evil\x1b[1;5mArtist", "Evil\\x1b[1;5mArtist", "Evil\\u001b[1;5mArtist"},
    {"window title", "\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07", "\\u001b]0;pwned\\u0007"},
    {"line ends and tab", "a\tb\nc\rd", "a\\tb\\x0ac\\x0dd", "a\\u0009b\\u000ac\\u000dd"},
    {"DEL and a C1 control (8-bit CSI)", "x\x7fy\xc2\x9b" "2J", "x\\x7fy\\u009b2J",
     "x\\u007fy\\u009b2J"},
    {"first character after C1", "\xc2\xa0nbsp", "\xc2\xa0nbsp", "\xc2\xa0nbsp"},
    {"stray bytes", "bad \xff\xfe!", "bad \\xff\\xfe!", "bad \xEF\xBF\xBD\xEF\xBF\xBD!"},
    {"cut sequence at the end", "cut \xe2\x82", "cut \\xe2\\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
    {"overlong slash", "\xc0\xaf", "\\xc0\\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"quotes and backslash", "say \"hi\" \\o/", "say \"hi\" \\o/", "say \\\"hi\\\" \\\\o/"},
    {"NUL inside", std::string("a\0b", 3), "a\\x00b", "a\\u0000b"},
};

TEST(OutputText, DisplayAndJsonOfHostileText) {
    for (const row& r : rows) {
        EXPECT_EQ(host::display_text(r.text), r.display) << r.what;
        EXPECT_EQ(host::json_string(r.text), "\"" + r.json + "\"") << r.what;
    }
}

}  // namespace
