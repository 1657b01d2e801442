#pragma once

#include "sdk/services/metadb.h"

namespace mxd {

// Leaves each handle once, at its first position; the others keep their relative order.
void remove_duplicate_handles(metadb_handle_list& handles);

}  // namespace mxd
