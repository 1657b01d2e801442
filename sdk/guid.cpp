/*
 * Converts GUIDs between their fixed 38-character text and the binary struct, and gives them an
 * order and a hash. Parsing checks length and punctuation first, so the substrings taken
 * afterwards lie within the text. Equality in guid.h rests on guid_compare, and the hash mixes the
 * same fields, so equal GUIDs hash alike.
 */
#include "sdk/guid.h"

#include <cstdio>
#include <cstring>

namespace mxd {

namespace {

// Folds digits from the left: "1F" gives 1 * 16 + 15 = 31. Callers pass at most 8 digits, which
// just fill 32 bits; out is written on success alone.
bool parse_hex(std::string_view s, uint32_t& out) {
    uint32_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    out = v;
    return true;
}

}  // namespace

std::optional<GUID> guid_parse(std::string_view s) {
    if (s.size() != 38 || s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' ||
        s[24] != '-' || s[37] != '}')
        return std::nullopt;
    GUID g{};
    uint32_t v;
    if (!parse_hex(s.substr(1, 8), v)) return std::nullopt;
    g.Data1 = v;
    if (!parse_hex(s.substr(10, 4), v)) return std::nullopt;
    g.Data2 = static_cast<uint16_t>(v);
    if (!parse_hex(s.substr(15, 4), v)) return std::nullopt;
    g.Data3 = static_cast<uint16_t>(v);
    for (int i = 0; i < 2; ++i) {
        if (!parse_hex(s.substr(20 + 2 * i, 2), v)) return std::nullopt;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    for (int i = 0; i < 6; ++i) {
        // The last group starts at 25, so i = 5 reads positions 35 and 36, just before the closing
        // brace at 37.
        if (!parse_hex(s.substr(25 + 2 * i, 2), v)) return std::nullopt;
        g.Data4[2 + i] = static_cast<uint8_t>(v);
    }
    return g;
}

std::string guid_format(const GUID& g) {
    // 38 characters and the terminating zero.
    char buf[39];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

std::strong_ordering guid_compare(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1) return a.Data1 <=> b.Data1;
    if (a.Data2 != b.Data2) return a.Data2 <=> b.Data2;
    if (a.Data3 != b.Data3) return a.Data3 <=> b.Data3;
    int c = std::memcmp(a.Data4, b.Data4, sizeof a.Data4);
    return c <=> 0;
}

size_t guid_hash::operator()(const GUID& g) const noexcept {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(g.Data1);
    mix(g.Data2);
    mix(g.Data3);
    for (uint8_t b : g.Data4) mix(b);
    return static_cast<size_t>(h);
}

}  // namespace mxd
