/*
 * Gathers the commands, which are defined in their own source files, into one array handed out as
 * a span. A new command needs both a declaration and an entry here.
 */
#include "host/commands/command.h"

namespace host {

extern const command_spec info_command;
extern const command_spec menu_command;
extern const command_spec settings_command;
extern const command_spec library_command;
extern const command_spec playlists_command;
extern const command_spec playlist_command;
extern const command_spec run_command;
extern const command_spec context_command;
extern const command_spec refresh_command;
extern const command_spec prefs_command;

std::span<const command_spec> command_table() {
    // Static, so the span stays valid after the call returns.
    static const command_spec table[] = {
        info_command,
        menu_command,
        settings_command,
        library_command,
        playlists_command,
        playlist_command,
        run_command,
        context_command,
        refresh_command,
        prefs_command,
    };
    return table;
}

}  // namespace host
