// What a person is shown of a text the host did not write itself: feed titles, tags, file names,
// playlist names, the module's console lines. Such text can carry escape sequences that would
// drive the terminal (colours, the window title, cursor moves) or bytes that are not UTF-8.
//
// Nothing here is called directly by commands: every print of the host goes through
// terminal_output.h (console_line, host_message, print_line, print_row, print_text), which applies
// display_text to everything it writes. A new output line only has to use one of those.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The text with every control character shown as a visible escape: C0 controls and DEL as \xNN
// (tab as \t, so one message stays one line and a tab inside a value cannot pass for a column
// separator), C1 controls as \u0080..\u009f, and each byte that is not part of well-formed UTF-8
// as \xNN. Every other character stays as it is.
std::string display_text(std::string_view text);
void append_display_text(std::string_view text, std::string& out);

}  // namespace host
