/*
 * Checks stricmp_utf8 as an ordering and stricmp_utf8_partial as a prefix test, both blind to
 * case. Tables fix single results first. The last test then ties the two together: a list sorted
 * by the first must be searchable with it, and must keep words sharing a prefix in one run for the
 * second.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "sdk/utf8.h"

namespace {

// Reduces a result to -1, 0 or 1, since only its sign is compared.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(Utf8Compare, EqualityAndOrderTable) {
    struct row {
        const char* a;
        const char* b;
        int expected;
    };
    const row rows[] = {
        {"Abba", "ABBA", 0},
        {"Björk", "BJÖRK", 0},
        {"straße", "STRASSE", 0},
        {"Cafe\xCC\x81", "Caf\xC3\xA9", 0},  // combining accent equals the precomposed letter
        {"", "", 0},
        {"a", "b", -1},
        {"B", "a", 1},
        {"abc", "ab", 1},
        {"Zoë", "zoe", 1},
        {"\xFF", "\xFF", 0},  // invalid bytes compare as bytes
        {"a\xFF", "A\xFF", 0},
        {"a\xFE", "a\xFF", -1},
        {"\xC3", "\xC3\xA9", -1},  // truncated sequence never crashes
    };
    for (const auto& r : rows) {
        EXPECT_EQ(sign(stricmp_utf8(r.a, r.b)), r.expected) << r.a << " vs " << r.b;
        // Swapping the arguments must flip the sign, or std::sort would get an inconsistent order.
        EXPECT_EQ(sign(stricmp_utf8(r.b, r.a)), -r.expected) << r.b << " vs " << r.a;
    }
}

TEST(Utf8Compare, PartialIsPrefixTest) {
    EXPECT_EQ(stricmp_utf8_partial("Yesterday (Remastered)", "YESTERDAY"), 0);
    EXPECT_EQ(stricmp_utf8_partial("anything", ""), 0);
    EXPECT_NE(stricmp_utf8_partial("Yesterday", "Yesterday (Live)"), 0);
    EXPECT_EQ(stricmp_utf8_partial("file:///Music/FLAC/a.flac", "file:///music/flac"), 0);
    // The prefix is matched after folding, so "straße" covers the longer spelling "STRASSE".
    EXPECT_EQ(stricmp_utf8_partial("STRASSE 1", "straße"), 0);
    EXPECT_NE(stricmp_utf8_partial("/other/a.flac", "/music"), 0);
}

TEST(Utf8Compare, TotalOrderForSortAndBinarySearch) {
    std::vector<std::string> words = {"abba",  "ABBA",   "Björk",  "bjork", "straße", "Strasse",
                                      "Café",  "Cafe\xCC\x81", "zebra", "Émile", "emile",  "",
                                      "a\xFF", "\xC3",   "Ωmega",  "ωmega", "10",     "9"};
    // A fixed seed keeps the shuffle the same from run to run.
    std::mt19937 rng(42);
    std::shuffle(words.begin(), words.end(), rng);
    auto less = [](const std::string& a, const std::string& b) { return stricmp_utf8(a, b) < 0; };
    std::sort(words.begin(), words.end(), less);
    for (size_t i = 1; i < words.size(); ++i) EXPECT_LE(stricmp_utf8(words[i - 1], words[i]), 0);
    for (const auto& w : words) {
        auto [lo, hi] = std::equal_range(words.begin(), words.end(), w, less);
        ASSERT_NE(lo, hi) << w;
        for (auto it = lo; it != hi; ++it) EXPECT_EQ(stricmp_utf8(*it, w), 0);
    }
    // Keys that are prefixes stand together in the sorted order.
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t j = i + 1; j < words.size(); ++j) {
            if (stricmp_utf8_partial(words[j], words[i]) != 0) continue;
            // With words[i] a prefix of words[j], the words between must share it too. The empty
            // word sorts first and so tests the whole list.
            for (size_t k = i; k <= j; ++k) EXPECT_EQ(stricmp_utf8_partial(words[k], words[i]), 0);
        }
}

}  // namespace
