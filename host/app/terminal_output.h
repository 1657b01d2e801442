// The one writer of stdout and stderr. Everything written passes display_text (display_text.h), so
// no text from a feed, a tag, a file name or the module can drive the terminal; a line given here
// is always exactly one line of output. On stderr, console lines and the progress lines of running
// jobs go through one lock, so a console line is never mixed into a progress line: the progress
// block is cleared, the line printed, and the block drawn again below it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One console line of the module, its text as given (controls shown escaped), alone on its line.
void console_line(std::string_view line);

// A message of the host itself (errors, notices), also on its own line.
void host_message(std::string_view line);

// stderr without a line end: the question before an answer is read.
void prompt(std::string_view text);

// stdout: one line.
void print_line(std::string_view line);
// stdout: one line of tab-separated cells; a tab inside a cell is shown as \t.
void print_row(std::initializer_list<std::string_view> cells);
// stdout: a text of several lines (help, usage); each line as print_line.
void print_text(std::string_view text);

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
