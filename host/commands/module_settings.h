// The module's settings as the host stores them: its settings stream, read with the host's own
// table of the module's setting GUIDs and types (the stream itself carries only GUIDs and bytes).
#pragma once

#include <string>
#include <vector>

namespace host {
struct host_context;
// One "name: value" line per setting, then the derived lists; the password digest only as
// "set" / "not set".
std::vector<std::string> describe_module_settings(host_context& ctx);
}  // namespace host
