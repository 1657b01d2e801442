// Secrets typed by the user (the Last.fm password): from standard input only, never from the
// command line or the environment.
#pragma once

#include <optional>
#include <string>

namespace host {

// One line of standard input without its line end. On a terminal the prompt goes to stderr and
// the typed characters are not echoed (echo comes back also when Ctrl-C ends the program).
// nullopt at the end of the input before any character, or on a read error.
std::optional<std::string> read_secret_line(const std::string& prompt, bool from_terminal);

}  // namespace host
