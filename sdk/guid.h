// GUIDs identify services, settings and menu entries. The layout matches the Windows GUID so the
// same values serve both builds.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <guiddef.h>
#else
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
#endif

namespace mxd {

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits in either case, braces required).
std::optional<GUID> guid_parse(std::string_view text);
// Formats as upper-case "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string guid_format(const GUID& guid);
// Total order, usable for sorting and maps.
std::strong_ordering guid_compare(const GUID& a, const GUID& b);

inline constexpr GUID guid_null{};

// For literals in tables: parses at compile time; a malformed literal fails to compile.
consteval GUID guid_literal(const char (&s)[39]) {
    auto hex = [](char c) -> uint32_t {
        if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
        if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
        throw "bad hex digit in GUID literal";
    };
    auto field = [&](int from, int digits) -> uint32_t {
        uint32_t v = 0;
        for (int i = 0; i < digits; ++i) v = v * 16 + hex(s[from + i]);
        return v;
    };
    if (s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' || s[37] != '}')
        throw "bad GUID literal";
    GUID g{};
    g.Data1 = field(1, 8);
    g.Data2 = static_cast<uint16_t>(field(10, 4));
    g.Data3 = static_cast<uint16_t>(field(15, 4));
    g.Data4[0] = static_cast<uint8_t>(field(20, 2));
    g.Data4[1] = static_cast<uint8_t>(field(22, 2));
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(field(25 + 2 * i, 2));
    return g;
}

struct guid_hash {
    size_t operator()(const GUID& g) const noexcept;
};
struct guid_less {
    bool operator()(const GUID& a, const GUID& b) const noexcept { return guid_compare(a, b) < 0; }
};

}  // namespace mxd

inline bool operator==(const GUID& a, const GUID& b) noexcept {
    return mxd::guid_compare(a, b) == 0;
}
