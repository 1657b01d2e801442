// The settings stream between the module and its host: one record per setting,
// [16-byte GUID][32-bit little-endian length][value], in any order. The module writes and reads
// it; the host cuts it into records to store each setting on its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/guid.h"

namespace mxd {

// The records, with views into `stream`; nullopt when it is cut short or damaged.
std::optional<std::vector<std::pair<GUID, std::string_view>>> split_settings_stream(
    std::string_view stream);
void append_settings_record(std::string& stream, const GUID& guid, std::string_view value);

}  // namespace mxd
