// The order of a library by its fold keys, for build_library_index.
#pragma once

#include <cstdint>
#include <vector>

#include "matching/text_list.h"

namespace mxd {

// Positions 0..n-1 ordered by keys and, among equal keys, by names (both byte orders of fold
// keys); equal pairs stand in no defined order. keys and names have the same size.
std::vector<uint32_t> key_order(const text_list& keys, const text_list& names);

}  // namespace mxd
