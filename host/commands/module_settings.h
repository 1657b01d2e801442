// The module's settings as the host stores them: its settings stream, read with the host's own
// table of the module's setting GUIDs and types (the stream itself carries only GUIDs and bytes).
#pragma once

#include <string>
#include <vector>

#include "sdk/guid.h"

namespace host {
struct host_context;
// One "name: value" line per setting, then the derived lists; the password digest only as
// "set" / "not set".
std::vector<std::string> describe_module_settings(host_context& ctx);
// The name of the module's setting ("cfg_tracks_feed_limit"), or the GUID when it is not one.
std::string setting_name(const GUID& guid);
}  // namespace host
