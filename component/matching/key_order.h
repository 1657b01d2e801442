// The order of a library by its fold keys, for build_library_index.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "matching/text_list.h"

namespace mxd {

// Positions 0..n-1 ordered by keys and, among equal keys, by names (both byte orders of fold
// keys); equal pairs stand in no defined order. keys and names have the same size. Only the
// entries that share their key with another are ordered by name, so names may hold just theirs:
// need_name, when given, is called for each of them (once, in ascending order) before any name
// is read, and may put it into names then.
std::vector<uint32_t> key_order(const text_list& keys, const text_list& names,
                                const std::function<void(uint32_t)>& need_name = {});

}  // namespace mxd
