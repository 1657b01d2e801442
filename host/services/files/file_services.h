// Files and file dialogs for the module (the XSPF commands).
#pragma once

#include <cstddef>

namespace host {
struct host_context;

// POSIX files: open for reading, create a new file (never over an existing one), fsync, rename,
// replace a file's content in one step.
void install_filesystem(host_context& ctx);
// Whole-file writes (saves) that failed so far: the module only prints the reason, the
// command's exit code tells it too.
size_t failed_file_writes(host_context& ctx);
// The dialog answers with the path given on the command line (ctx.dialog_answer); without one it
// asks on a terminal (an empty answer cancels), and with no terminal it is cancelled.
void install_file_dialog(host_context& ctx);
}  // namespace host
