// Byte-level helpers of the parser: byte classes and scans that look at a block of bytes at once
// (16 with SSE2, else 8 in a 64-bit word).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define MXD_XML_SSE2 1
#endif

namespace mxd::xml::detail {

// Byte classes for the plain-word scanner. A quote is a word byte wherever it does not open a
// value, so both classes are at most quote_byte.
enum : unsigned char {
    word_byte = 0,
    quote_byte = 1,
    ends_word = 2,
    slash_byte = 3,
    question_byte = 4,
    space_byte = 5
};

struct byte_table {
    unsigned char cls[256] = {};
    constexpr byte_table() {
        for (unsigned char c : {'<', '>', '='}) cls[c] = ends_word;
        for (unsigned char c : {' ', '\t', '\r', '\n'}) cls[c] = space_byte;
        for (unsigned char c : {'"', '\''}) cls[c] = quote_byte;
        cls[static_cast<unsigned char>('/')] = slash_byte;
        cls[static_cast<unsigned char>('?')] = question_byte;
    }
};
inline constexpr byte_table bytes{};

inline unsigned char class_of(char c) noexcept {
    return bytes.cls[static_cast<unsigned char>(c)];
}
inline bool is_space(char c) noexcept {
    return class_of(c) == space_byte;
}

// Bytes behind the copied text, so block loads that start at or before its end stay inside. They
// are all '<', which ends every scan, so the scans stop at the end without looking for it.
inline constexpr std::size_t text_padding = 16;
inline constexpr char padding_byte = '<';

inline std::uint64_t load8(const char* p) noexcept {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native != std::endian::little) {
        std::uint64_t le = 0;  // byte i of the text in bits 8i..8i+7, as on little-endian
        for (int i = 0; i < 8; ++i)
            le |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
        v = le;
    }
    return v;
}

inline constexpr std::uint64_t every_byte = 0x0101010101010101ull;
inline constexpr std::uint64_t high_bits = every_byte * 0x80;
inline constexpr std::uint64_t low7 = every_byte * 0x7F;

// 0x80 in each byte of x equal to c, 0 in the others (exact: no carries between bytes).
inline std::uint64_t bytes_equal(std::uint64_t x, unsigned char c) noexcept {
    x ^= every_byte * c;
    return ~(((x & low7) + low7) | x | low7);
}

// 0x80 in each byte of x below n (n <= 0x80), 0 in the others (exact).
inline std::uint64_t bytes_below(std::uint64_t x, unsigned char n) noexcept {
    return ~(((x & low7) + every_byte * (0x80 - n)) | x) & high_bits;
}

// The bytes of one block that pass a test, as a mask; first() gives the position of the first
// such byte, drop_first() clears it.
#ifdef MXD_XML_SSE2
struct block {
    static constexpr std::size_t size = 16;
    using mask = std::uint32_t;
    __m128i v;

    explicit block(const char* p) noexcept
        : v(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) {}
    __m128i is(char c) const noexcept { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
    template <typename... C>
    mask any_of(char c, C... more) const noexcept {
        __m128i hits = is(c);
        ((hits = _mm_or_si128(hits, is(more))), ...);
        return static_cast<mask>(_mm_movemask_epi8(hits));
    }
    mask below(unsigned char n) const noexcept {  // n <= 0x80
        const __m128i top = _mm_set1_epi8(static_cast<char>(n - 1));
        return static_cast<mask>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, top), v)));
    }
    static std::size_t first(mask m) noexcept {
        return static_cast<std::size_t>(std::countr_zero(m));
    }
    static mask drop_first(mask m) noexcept { return m & (m - 1); }
};
#else
struct block {
    static constexpr std::size_t size = 8;
    using mask = std::uint64_t;
    std::uint64_t v;

    explicit block(const char* p) noexcept : v(load8(p)) {}
    template <typename... C>
    mask any_of(char c, C... more) const noexcept {
        return (bytes_equal(v, static_cast<unsigned char>(c)) | ... |
                bytes_equal(v, static_cast<unsigned char>(more)));
    }
    mask below(unsigned char n) const noexcept { return bytes_below(v, n); }
    static std::size_t first(mask m) noexcept {
        return static_cast<std::size_t>(std::countr_zero(m)) / 8;
    }
    static mask drop_first(mask m) noexcept { return m & (m - 1); }
};
#endif

// Whether the n bytes at a and b are equal (n >= 1); both may be read up to 8 bytes past n.
inline bool same_bytes(const char* a, const char* b, std::size_t n) noexcept {
    for (; n > 8; n -= 8, a += 8, b += 8) {
        if (load8(a) != load8(b)) return false;
    }
    return ((load8(a) ^ load8(b)) << (64 - 8 * n)) == 0;  // only the first n bytes count
}

// The same for bytes that may have nothing behind them (a caller's name): reads no byte past
// either; short names are compared as two words that may overlap.
inline bool same_bytes_within(const char* a, const char* b, std::size_t n) noexcept {
    auto same = [&](auto word, std::size_t at) {
        decltype(word) x, y;
        std::memcpy(&x, a + at, sizeof x);
        std::memcpy(&y, b + at, sizeof y);
        return x == y;
    };
    if (n > 16) return std::memcmp(a, b, n) == 0;
    if (n >= 8) return same(std::uint64_t{}, 0) && same(std::uint64_t{}, n - 8);
    if (n >= 4) return same(std::uint32_t{}, 0) && same(std::uint32_t{}, n - 4);
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace mxd::xml::detail
