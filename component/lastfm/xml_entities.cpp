/*
 * Turns entity and character references into the bytes they stand for, inside the buffer that
 * holds them. decode_references jumps from one ampersand to the next, lets decode_one replace each
 * reference, and slides the plain bytes in between down over the space saved. The read and write
 * positions share that buffer, which works because the write position never overtakes the read
 * position. A malformed reference ends the work at once, leaving the buffer partly rewritten and
 * out_end unset.
 */
#include "lastfm/xml_entities.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace mxd::xml::detail {
namespace {

struct named_entity {
    std::string_view name;  // with its semicolon
    char value;
};

// Names must be lower case, since decode_one folds only the input before comparing.
constexpr named_entity named_entities[] = {
    {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''},
};

constexpr char fold(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

int digit_value(char c, bool hex) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_scalar_value(std::uint32_t cp) noexcept {
    return cp != 0 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// The caller has checked cp with is_scalar_value. U+20AC, for example, takes the three-byte branch
// and becomes E2 82 AC.
char* put_utf8(char* out, std::uint32_t cp) noexcept {
    auto byte = [](std::uint32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); };
    if (cp < 0x80) {
        *out++ = byte(cp);
    } else if (cp < 0x800) {
        *out++ = byte(0xC0 | (cp >> 6));
        *out++ = byte(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = byte(0xE0 | (cp >> 12));
        *out++ = byte(0x80 | ((cp >> 6) & 0x3F));
        *out++ = byte(0x80 | (cp & 0x3F));
    } else {
        *out++ = byte(0xF0 | (cp >> 18));
        *out++ = byte(0x80 | ((cp >> 12) & 0x3F));
        *out++ = byte(0x80 | ((cp >> 6) & 0x3F));
        *out++ = byte(0x80 | (cp & 0x3F));
    }
    return out;
}

enum class reference { decoded, cut, malformed };

// Reads the reference at `in` (an ampersand), writes its value at `out`; advances both.
// The encoded form is never shorter than the UTF-8 it yields, so `out` never passes `in`.
reference decode_one(const char*& in, const char* end, char*& out) noexcept {
    const char* p = in + 1;
    if (p < end && *p == '#') {
        ++p;
        // Only a lower-case x marks hex; "&#X41;" finds no decimal digit at the X and is
        // malformed.
        const bool hex = p < end && *p == 'x';
        if (hex) ++p;
        const char* digits = p;
        std::uint32_t cp = 0;
        for (int d; p < end && (d = digit_value(*p, hex)) >= 0; ++p) {
            cp = cp * (hex ? 16u : 10u) + static_cast<std::uint32_t>(d);
            if (cp > 0x10FFFF) cp = 0x110000;  // stays out of range without overflowing
        }
        // Must come before *p is read below, as p may stand at the end of the range.
        if (p == end) return reference::cut;
        if (*p != ';' || p == digits || !is_scalar_value(cp)) return reference::malformed;
        out = put_utf8(out, cp);
        in = p + 1;
        return reference::decoded;
    }
    const auto available = static_cast<std::size_t>(end - p);
    for (const auto& entity : named_entities) {
        // Compares no more than the bytes left, so "&am" at the end matches two characters of
        // "amp;" and counts as cut, while "&ax" fails every name.
        const std::size_t n = entity.name.size() < available ? entity.name.size() : available;
        std::size_t i = 0;
        while (i < n && fold(p[i]) == entity.name[i]) ++i;
        if (i < n) continue;
        if (n < entity.name.size()) return reference::cut;  // a prefix of this name, then the end
        *out++ = entity.value;
        in = p + n;
        return reference::decoded;
    }
    return reference::malformed;
}

}  // namespace

decode_status decode_references(char* begin, char* end, bool text_was_cut,
                                char*& out_end) noexcept {
    auto* amp = static_cast<char*>(std::memchr(begin, '&', static_cast<std::size_t>(end - begin)));
    if (amp == nullptr) {
        out_end = end;
        return decode_status::ok;
    }
    char* out = amp;
    const char* in = amp;
    while (in < end) {
        switch (decode_one(in, end, out)) {
            case reference::decoded:
                break;
            case reference::cut:
                if (!text_was_cut) return decode_status::malformed;
                // Here out is where the incomplete reference would have been written, so "ab&am"
                // becomes "ab".
                out_end = out;
                return decode_status::ok;
            case reference::malformed:
                return decode_status::malformed;
        }
        // The search resumes behind the reference, so a decoded ampersand is not decoded again:
        // "&amp;lt;" yields "&lt;".
        const auto* next =
            static_cast<const char*>(std::memchr(in, '&', static_cast<std::size_t>(end - in)));
        const char* stop = next != nullptr ? next : end;
        const auto n = static_cast<std::size_t>(stop - in);
        // Source and destination may overlap, hence memmove. In "a&lt;b" the b moves from index 5
        // to 2.
        std::memmove(out, in, n);
        out += n;
        in = stop;
    }
    out_end = out;
    return decode_status::ok;
}

}  // namespace mxd::xml::detail
