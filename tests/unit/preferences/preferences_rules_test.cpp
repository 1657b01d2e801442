#include "preferences/preferences_rules.h"

#include <gtest/gtest.h>

namespace mxd {
namespace {

TEST(PreferencesRules, BoxNumbers) {
    struct row {
        const char* text;
        unsigned value;
    };
    const row rows[] = {
        {"0", 0},
        {"42", 42},
        {" 42", 0},  // digits only: blanks make it no number
        {"42\t", 0},
        {"0042", 42},
        {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},
        {"18446744073709551617", 4294967295u},
        {"", 0},
        {"  ", 0},
        {"-1", 0},
        {"+1", 0},
        {"12abc", 0},
        {"1 2", 0},
        {"1e3", 0},
        {"99999999999999999999x", 0},
        {"\xd9\xa3", 0},  // a non-ASCII digit is no digit
    };
    for (const row& r : rows) EXPECT_EQ(read_box_number(r.text), r.value) << '"' << r.text << '"';
}

TEST(PreferencesRules, RecursionLimitBounds) {
    // Beyond what the page can store: per-level counts that are no bound, and no overflow.
    EXPECT_EQ(highest_recursion_limit(7, 1), 7u);
    EXPECT_EQ(highest_recursion_limit(7, 0), 7u);
    EXPECT_EQ(highest_recursion_limit(4294967295u, 2), 12u);  // 2^13 <= 10000 < 2^14
    EXPECT_EQ(highest_recursion_limit(4294967295u, 4294967295u), 0u);
}

TEST(PreferencesRules, PasswordPlaceholder) {
    EXPECT_EQ(password_placeholder(3), "fff");
    EXPECT_TRUE(is_password_placeholder("", 0));
    EXPECT_TRUE(is_password_placeholder("fff", 3));
    EXPECT_FALSE(is_password_placeholder("ff", 3));
    EXPECT_FALSE(is_password_placeholder("fFf", 3));
    EXPECT_FALSE(is_password_placeholder("", 3));
    // A length beyond the bound is damaged: its placeholder is the bound's.
    EXPECT_EQ(password_placeholder(4294967295u), std::string(max_password_placeholder, 'f'));
    EXPECT_TRUE(is_password_placeholder(std::string(1024, 'f'), 4294967295u));
    EXPECT_FALSE(is_password_placeholder(std::string(1025, 'f'), 1025));
}

}  // namespace
}  // namespace mxd
