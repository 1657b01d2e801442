#include "preferences/preferences_rules.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace mxd {

unsigned read_box_number(std::string_view text) noexcept {
    if (text.empty()) return 0;
    constexpr uint64_t largest = std::numeric_limits<unsigned>::max();
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        // Stop growing once past 32 bits; the text is still checked to the end.
        if (value <= largest) value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value > largest ? static_cast<unsigned>(largest) : static_cast<unsigned>(value);
}

unsigned highest_recursion_limit(unsigned entered, unsigned tracks_per_level) noexcept {
    // With one track per level (or none) no depth ever exceeds the bound.
    if (tracks_per_level <= 1) return entered;
    unsigned r = 0;
    uint64_t next_level = uint64_t{tracks_per_level} * tracks_per_level;  // L^(r+2)
    while (r < entered && next_level <= max_similar_tracks_downloads) {
        ++r;
        next_level *= tracks_per_level;
    }
    return r;
}

std::string password_placeholder(unsigned length) {
    return std::string(std::min(length, max_password_placeholder), 'f');
}

bool is_password_placeholder(std::string_view text, unsigned length) noexcept {
    return text.size() == std::min(length, max_password_placeholder) &&
           text.find_first_not_of('f') == std::string_view::npos;
}

}  // namespace mxd
