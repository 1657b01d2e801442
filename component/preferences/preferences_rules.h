// The value rules of the preferences page: how a box reads as a number, the ranges, the
// recursion bound and the password placeholder.
#pragma once

#include <string>
#include <string_view>

namespace mxd {

// An unsigned decimal: digits only, so blanks around them make it no number. Digits beyond 32
// bits read as the largest value (so a clamp lowers them instead of their wrapping round); any
// other text reads as 0.
unsigned read_box_number(std::string_view text) noexcept;

struct number_range {
    unsigned min;
    unsigned max;
    unsigned clamp(unsigned v) const noexcept { return v < min ? min : v > max ? max : v; }
};

inline constexpr number_range tracks_feed_limit_range{10, 10000};
inline constexpr number_range social_feed_limit_range{1, 100};
inline constexpr number_range similar_artists_feed_limit_range{1, 100};
inline constexpr number_range similar_tracks_feed_limit_range{10, 10000};
inline constexpr number_range top_tags_feed_limit_range{1, 100};

// The similar-tracks recursion may download at most this many tracks in its deepest level.
inline constexpr unsigned max_similar_tracks_downloads = 10000;

// The largest r not above entered with tracks_per_level^(r+1) <= max_similar_tracks_downloads.
unsigned highest_recursion_limit(unsigned entered, unsigned tracks_per_level) noexcept;

// A stored password length above this is taken as damaged (no one types more); its placeholder
// is this long, so a stored 4294967295 never asks for gigabytes.
inline constexpr unsigned max_password_placeholder = 1024;

// The page never knows an applied password: it shows `length` copies of 'f' instead (at most
// max_password_placeholder).
std::string password_placeholder(unsigned length);
// Exactly the placeholder of that length: its bytes, every one an 'f'.
bool is_password_placeholder(std::string_view text, unsigned length) noexcept;

}  // namespace mxd
