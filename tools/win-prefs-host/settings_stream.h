// The module's settings stream as a host sees it: records of a GUID, a 32-bit little-endian length
// and that many bytes. Read here to check what Apply stored.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/guid.h"

namespace mxd::win {

// The bytes of the record of that GUID; nullopt when the stream has none or is damaged.
inline std::optional<std::string> settings_record(std::string_view stream, const GUID& id) {
    size_t at = 0;
    while (stream.size() - at >= 20) {
        GUID g;
        std::memcpy(&g, stream.data() + at, 16);  // stored in the in-memory layout of a GUID
        uint32_t length;
        std::memcpy(&length, stream.data() + at + 16, 4);
        at += 20;
        if (stream.size() - at < length) return std::nullopt;
        if (g == id) return std::string(stream.substr(at, length));
        at += length;
    }
    return std::nullopt;
}

// A 32-bit unsigned setting.
inline std::optional<uint32_t> settings_number(std::string_view stream, const GUID& id) {
    auto data = settings_record(stream, id);
    if (!data || data->size() != 4) return std::nullopt;
    uint32_t v;
    std::memcpy(&v, data->data(), 4);
    return v;
}

}  // namespace mxd::win
