// The host's subcommands, as one table (host/commands/command_table.cpp).
#pragma once

#include <span>
#include <string>
#include <vector>

namespace host {

struct host_context;

// Exit codes of every command (the table is in --help and the guide).
enum exit_code : int {
    exit_ok = 0,       // everything worked
    exit_failure = 1,  // a job failed or was aborted, a save failed, a track action failed
    exit_usage = 2,    // the command line was wrong
    exit_partial = 3,  // the jobs finished, but some of their requests failed
};

// The text of the table for --help.
extern const char* const exit_code_table;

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
