#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "matching/key_order.h"

namespace mxd {
namespace {

// Keys from a tiny alphabet share long prefixes, end at and around the eight-byte chunk edges and
// repeat often; a zero byte checks that a key ending inside a chunk still sorts first.
TEST(KeyOrder, SortsByKeyThenNameAcrossChunks) {
    std::mt19937 rng(11);
    auto text = [&rng](const char* alphabet, size_t alphabet_size, size_t max_length) {
        std::string s(std::uniform_int_distribution<size_t>(0, max_length)(rng), ' ');
        for (char& c : s) c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet_size - 1)(rng)];
        return s;
    };
    for (int round = 0; round < 20; ++round) {
        text_list keys, names;
        std::vector<std::string> key_texts, name_texts;
        for (int i = 0; i < 500; ++i) {
            key_texts.push_back(text("ab\0", 3, 26));
            name_texts.push_back(text("xy", 2, 10));
            keys.add(key_texts.back());
            names.add(name_texts.back());
        }
        auto check = [&](const std::vector<uint32_t>& order) {
            ASSERT_EQ(order.size(), key_texts.size());
            std::vector<uint32_t> seen = order;
            std::sort(seen.begin(), seen.end());
            for (uint32_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], i);
            for (size_t i = 1; i < order.size(); ++i) {
                const auto a = std::tie(key_texts[order[i - 1]], name_texts[order[i - 1]]);
                const auto b = std::tie(key_texts[order[i]], name_texts[order[i]]);
                ASSERT_FALSE(b < a) << "position " << i << " of round " << round;
            }
        };
        check(key_order(keys, names));

        // Names made on demand: asked for exactly the entries that share their key, once each.
        text_list late_names;
        late_names.add_empty(key_texts.size());
        std::vector<int> asked(key_texts.size(), 0);
        check(key_order(keys, late_names, [&](uint32_t i) {
            ++asked[i];
            late_names.set_folded(i, name_texts[i]);
        }));
        for (size_t i = 0; i < key_texts.size(); ++i) {
            const auto copies = std::count(key_texts.begin(), key_texts.end(), key_texts[i]);
            EXPECT_EQ(asked[i], copies > 1 ? 1 : 0) << "entry " << i << " of round " << round;
        }
    }
    EXPECT_TRUE(key_order({}, {}).empty());
}

}  // namespace
}  // namespace mxd
