// The console and the core API of the host.
#pragma once

namespace host {
struct host_context;
// Console lines go to stderr, each exactly as the module printed it, alone on its line.
void install_console(host_context& ctx);
// The main window (none on Linux: a null handle) and the main-thread check.
void install_core_api(host_context& ctx);
}  // namespace host
