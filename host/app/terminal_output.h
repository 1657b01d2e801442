// The one writer of stderr: console lines and, on a terminal, the progress lines of running jobs.
// Everything goes through here so a console line is never mixed into a progress line.
#pragma once

#include <string_view>

namespace host {

// One console line, exactly as given, alone on its line.
void console_line(std::string_view line);

// A message of the host itself (errors, notices), also on its own line.
void host_message(std::string_view line);

}  // namespace host
