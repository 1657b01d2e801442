// The one writer of stderr: console lines and, on a terminal, the progress lines of running jobs.
// Everything goes through here under one lock, so a console line is never mixed into a progress
// line: the progress block is cleared, the line printed, and the block drawn again below it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// One console line, exactly as given, alone on its line.
void console_line(std::string_view line);

// A message of the host itself (errors, notices), also on its own line.
void host_message(std::string_view line);

// Whether progress is drawn in place (stderr is a terminal). Otherwise callers print plain
// lines with host_message instead.
bool progress_in_place();

// Replaces the progress block at the bottom of the terminal, one line each, cut to the
// terminal's width; an empty list removes it. Does nothing when not drawing in place.
void set_progress_lines(const std::vector<std::string>& lines);

// Tests: write to `fd` instead of stderr, as a terminal of `columns` columns or as a plain
// file. Any progress block drawn before is forgotten.
void set_terminal_target(int fd, bool is_terminal, unsigned columns = 80);

}  // namespace host
