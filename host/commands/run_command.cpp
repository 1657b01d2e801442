// `mixdrift-host run PATH-OR-GUID [FILE]`: one main-menu command, as if picked from the menu.
#include <cstdio>
#include <string>
#include <vector>

#include "host/app/host_context.h"
#include "host/app/menu_tree.h"
#include "host/app/module_loader.h"
#include "host/app/terminal_output.h"
#include "host/commands/command.h"
#include "host/commands/job_outcomes.h"
#include "host/commands/nearest_paths.h"

namespace host {

namespace {

constexpr size_t suggestions = 10;

int run_menu_command(host_context& ctx, const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) {
        host_message("mixdrift-host: run: a menu path or GUID is needed, and at most one FILE");
        host_message("Try 'mixdrift-host run --help'.");
        return exit_usage;
    }
    const std::string& wanted = args[0];
    menu_node root = build_main_menu(*ctx.module);
    const menu_node* command = find_menu_command(root, wanted);
    if (!command) {
        if (mxd::guid_parse(wanted)) {
            host_message("mixdrift-host: run: no main-menu command has the GUID " + wanted +
                         " (see 'mixdrift-host menu')");
            return exit_failure;
        }
        host_message("mixdrift-host: run: no main-menu command '" + wanted + "'");
        auto near = nearest_paths(menu_command_paths(root), wanted, suggestions);
        if (!near.empty()) host_message("Nearest entries:");
        for (const auto& p : near) host_message("  " + p);
        return exit_failure;
    }
    // The file dialog of a command answers with FILE.
    if (args.size() == 2) ctx.dialog_answer = args[1];
    job_outcomes outcomes(ctx);
    command->commands->execute(command->index, nullptr);
    return outcomes.wait_and_exit_code();
}

}  // namespace

extern const command_spec run_command = {
    "run", "PATH-OR-GUID [FILE]", "execute one main-menu command",
    "Executes a main-menu command of the module, named by its path of names joined by \"/\" (a\n"
    "\"/\" inside a name is written \"\\/\", a \"\\\" as \"\\\\\") or by its GUID, as 'mixdrift-host\n"
    "menu' shows them. Waits for the background jobs the command starts and tells what failed.\n"
    "Ctrl-C aborts them; a second Ctrl-C ends the program at once. A path that names no command\n"
    "lists the nearest entries.\n"
    "  FILE   the answer to the command's file dialog (the XSPF commands)\n\n"
    "Examples:\n"
    "  mixdrift-host run \"Last.fm Top Tracks/your_user_name/Over Last Week\"\n"
    "  mixdrift-host run {96F90695-A739-4FF0-A3CD-32D8896EF7EA}\n"
    "  mixdrift-host run \"Save To XSPF Playlist...\" ~/mix.xspf",
    true, run_menu_command};

}  // namespace host
