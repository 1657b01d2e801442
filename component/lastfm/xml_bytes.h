// Byte-level helpers of the parser: byte classes and eight-bytes-at-a-time comparisons.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mxd::xml::detail {

// Byte classes for the plain-word scanner.
// The text copy ends with a NUL, so scanners stop at a NUL and only then compare with the end.
enum : unsigned char {
    word_byte = 0,
    ends_word = 1,
    slash_byte = 2,
    question_byte = 3,
    space_byte = 4,
    nul_byte = 5
};

struct byte_table {
    unsigned char cls[256] = {};
    constexpr byte_table() {
        for (unsigned char c : {'<', '>', '='}) cls[c] = ends_word;
        for (unsigned char c : {' ', '\t', '\r', '\n'}) cls[c] = space_byte;
        cls[static_cast<unsigned char>('/')] = slash_byte;
        cls[static_cast<unsigned char>('?')] = question_byte;
        cls[0] = nul_byte;
    }
};
inline constexpr byte_table bytes{};

inline unsigned char class_of(char c) noexcept {
    return bytes.cls[static_cast<unsigned char>(c)];
}
inline bool is_space(char c) noexcept {
    return class_of(c) == space_byte;
}

// NUL bytes behind the copied text, so eight-byte loads that start at or before its end stay
// inside.
inline constexpr std::size_t text_padding = 8;
inline constexpr bool word_at_a_time = std::endian::native == std::endian::little;
inline constexpr std::uint64_t every_byte = 0x0101010101010101ull;

inline std::uint64_t load8(const char* p) noexcept {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// 0x80 in each byte of x equal to c, 0 in the others (exact: no carries between bytes).
inline std::uint64_t bytes_equal(std::uint64_t x, unsigned char c) noexcept {
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    x ^= every_byte * c;
    return ~(((x & low7) + low7) | x | low7);
}

// Whether the n bytes at a and b are equal; both may be read up to 8 bytes past n.
inline bool same_bytes(const char* a, const char* b, std::size_t n) noexcept {
    if constexpr (word_at_a_time) {
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            if (load8(a + i) != load8(b + i)) return false;
        }
        const std::uint64_t tail_mask = (std::uint64_t{1} << (8 * (n - i))) - 1;  // n - i < 8
        return ((load8(a + i) ^ load8(b + i)) & tail_mask) == 0;
    } else {
        return std::memcmp(a, b, n) == 0;
    }
}

}  // namespace mxd::xml::detail
