// Saves the active playlist as an XSPF file.
#pragma once

#include <string>

#include "sdk/services/metadb.h"

namespace mxd {

// The whole file text for these playlist entries (read under the host's database lock); entries
// the host has no information for are left out.
std::string build_xspf_text(const metadb_handle_list& items);

// Writes the active playlist (an empty track list when there is none) to path. The text goes to a
// new file beside the target, is flushed to disk and then renamed over the target, so a failed
// write never damages an existing file; a failure is reported on the console.
void export_xspf(const std::string& path);

}  // namespace mxd
