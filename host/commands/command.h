// The host's subcommands, as one table (host/commands/command_table.cpp).
#pragma once

#include <span>
#include <string>
#include <vector>

namespace host {

struct host_context;

// Exit codes of every command.
enum exit_code : int { exit_ok = 0, exit_failure = 1, exit_usage = 2 };

struct command_spec {
    const char* name;     // "library", "playlist", ...
    const char* usage;    // argument synopsis after the name
    const char* summary;  // one line for the overview
    const char* help;     // the full --help text (options, examples)
    // Whether the module is loaded (and its settings) before the command runs.
    bool loads_module;
    // args: the words after the command name. Prints its own errors; returns an exit_code.
    int (*run)(host_context& ctx, const std::vector<std::string>& args);
};

std::span<const command_spec> command_table();

}  // namespace host
