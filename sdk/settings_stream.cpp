/*
 * Cuts a byte stream into GUID and value pairs, and appends such records. Fields are built byte by
 * byte, so the format does not depend on the machine's byte order or alignment. The get and put
 * helpers mirror each other and must change together.
 */
#include "sdk/settings_stream.h"

#include <cstdint>

namespace mxd {

namespace {

constexpr size_t guid_size = 16;
constexpr size_t header_size = guid_size + 4;

uint32_t get_u32(std::string_view s, size_t at) {
    uint32_t v = 0;
    // Without the unsigned char cast, a byte such as 0xFF could sign-extend over the higher bits.
    // Bytes 01 02 00 00 give 0x0201, or 513.
    for (size_t i = 0; i < 4; ++i) v |= uint32_t{static_cast<unsigned char>(s[at + i])} << (8 * i);
    return v;
}

void put_u32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The Windows GUID layout: three little-endian fields, then eight bytes as they are.
GUID get_guid(std::string_view s, size_t at) {
    GUID g{};
    auto byte = [&](size_t i) { return uint32_t{static_cast<unsigned char>(s[at + i])}; };
    g.Data1 = get_u32(s, at);
    g.Data2 = static_cast<uint16_t>(byte(4) | (byte(5) << 8));
    g.Data3 = static_cast<uint16_t>(byte(6) | (byte(7) << 8));
    for (size_t i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(byte(8 + i));
    return g;
}

void put_guid(std::string& out, const GUID& g) {
    put_u32(out, g.Data1);
    out.push_back(static_cast<char>(g.Data2 & 0xFF));
    out.push_back(static_cast<char>(g.Data2 >> 8));
    out.push_back(static_cast<char>(g.Data3 & 0xFF));
    out.push_back(static_cast<char>(g.Data3 >> 8));
    for (uint8_t b : g.Data4) out.push_back(static_cast<char>(b));
}

}  // namespace

std::optional<std::vector<std::pair<GUID, std::string_view>>> split_settings_stream(
    std::string_view s) {
    std::vector<std::pair<GUID, std::string_view>> out;
    size_t at = 0;
    while (at < s.size()) {
        if (s.size() - at < header_size) return std::nullopt;
        GUID guid = get_guid(s, at);
        uint32_t length = get_u32(s, at + guid_size);
        at += header_size;
        // Here at never exceeds s.size(), so the subtraction cannot wrap, while at + length could
        // with a 32-bit size_t. A first record with a two-byte value moves at from 0 to 20 to 22.
        if (s.size() - at < length) return std::nullopt;
        out.emplace_back(guid, s.substr(at, length));
        at += length;
    }
    // An empty stream gives an empty list, not nullopt; repeated GUIDs stay separate, in stream
    // order.
    return out;
}

void append_settings_record(std::string& out, const GUID& guid, std::string_view value) {
    put_guid(out, guid);
    put_u32(out, static_cast<uint32_t>(value.size()));
    out += value;
}

}  // namespace mxd
