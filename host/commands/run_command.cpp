// `mixdrift-host run PATH-OR-GUID [FILE]`: one main-menu command, as if picked from the menu.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/app/host_context.h"
#include "host/common/menus/menu_tree.h"
#include "host/app/module_loader.h"
#include "host/app/terminal_output.h"
#include "host/commands/command.h"
#include "host/commands/job_outcomes.h"
#include "host/commands/nearest_paths.h"
#include "host/services/library/library_services.h"
#include "host/services/library/media_library.h"
#include "host/common/library/track_record.h"
#include "host/services/players/mpd_client.h"
#include "host/services/players/mpd_player.h"
#include "host/services/players/player_config.h"
#include "host/services/playlists/playlist_services.h"
#include "host/services/playlists/playlist_store.h"
#include "host/services/playlists/playlist_sync.h"

namespace host {

namespace {

// Upper limit of the list printed when a path names no command, so a bad path prints at most ten
// entries.
constexpr size_t suggestions = 10;

// The tracks of the playlists the command made or changed, in their order.
std::vector<std::string> changed_tracks(host_context& ctx) {
    // Walks the changed playlist ids and then each playlist's items, so a track that stands in two
    // playlists is returned twice. If one of the three services is absent the result is empty
    // rather than an error, and an id that yields no snapshot is skipped.
    std::vector<std::string> paths;
    playlist_sync* sync = playlist_sync_of(ctx);
    playlist_store* lists = playlists_of(ctx);
    media_library* library = library_of(ctx);
    if (!sync || !lists || !library) return paths;
    for (int64_t id : sync->changed_since_start())
        if (auto list = lists->snapshot(id)) {
            // The library's mutex is held while the locations are read from the track handles. It
            // is taken anew for each playlist, so it is free between two of them.
            std::lock_guard lock(library->mutex());
            for (const auto& h : list->items) paths.emplace_back(path_of_location(h->get_location()));
        }
    return paths;
}

// The command line as given, quoted where a word holds a space.
std::string shown_command(const std::vector<std::string>& args) {
    // Only a space leads to quotes. The words a b and c give: run "a b" c. By the time this is
    // called --queue has been erased from args, so it does not appear in the text.
    std::string shown = "run";
    for (const auto& a : args)
        shown += a.find(' ') == std::string::npos ? " " + a : " \"" + a + "\"";
    return shown;
}

// Runs after the command's jobs have ended, since the tracks come from the playlists they changed.
// Tracks that MPD does not know are reported but still give exit_ok; only an mpd_error turns into
// exit_failure.
int queue_in_mpd(host_context& ctx, const mpd_config& c) {
    try {
        mpd_client mpd(mpd_address("", c.address));
        auto paths = changed_tracks(ctx);
        size_t left_out = append_to_mpd_queue(mpd, paths, c.music_root);
        if (left_out > 0)
            host_message("mixdrift-host: run --queue: " + std::to_string(left_out) + " of " +
                         std::to_string(paths.size()) +
                         " tracks are not in MPD's database and are left out");
        return exit_ok;
    } catch (const mpd_error& e) {
        host_message(std::string("mixdrift-host: run --queue: ") + e.what());
        return exit_failure;
    }
}

// The order matters: options and MPD are checked first, then the command is looked up, then the
// context is prepared, and only then is the command executed and waited for. Each early return
// therefore happens before the command has done anything.
int run_menu_command(host_context& ctx, const std::vector<std::string>& given) {
    std::vector<std::string> args = given;
    std::optional<mpd_config> queue;
    // The option may stand anywhere among the words. It is erased here so that what remains is
    // purely positional: args[0] is the command and args[1], if present, is FILE.
    if (auto q = std::find(args.begin(), args.end(), "--queue"); q != args.end()) {
        args.erase(q);
        queue = load_player_config(*ctx.prof).mpd;
        if (!queue) {
            host_message("mixdrift-host: run --queue: MPD is not known yet; run 'library import "
                         "--mpd' first");
            return exit_failure;
        }
        // MPD must be there before anything is made.
        try {
            // Built only to see whether it throws; it is gone at the end of the try block.
            // queue_in_mpd opens its own client later, so no connection is held while the jobs
            // run.
            mpd_client check(mpd_address("", queue->address));
        } catch (const mpd_error& e) {
            host_message(std::string("mixdrift-host: run --queue: ") + e.what());
            return exit_failure;
        }
    }
    // Counted after --queue was removed, so "run X FILE --queue" leaves two words and passes.
    if (args.empty() || args.size() > 2) {
        host_message("mixdrift-host: run: a menu path or GUID is needed, and at most one FILE");
        host_message("Try 'mixdrift-host run --help'.");
        return exit_usage;
    }
    const std::string& wanted = args[0];
    // The node found below is used through a pointer, so root has to stay alive until the command
    // has been executed.
    menu_node root = build_main_menu(*ctx.module);
    const menu_node* command = find_menu_command(root, wanted);
    if (!command) {
        // A word that parses as a GUID gets its own message and no suggestions, because the
        // nearest entries are sought among paths of names.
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
    // Set before execute, so the origin is already in place while the command runs. It records the
    // kind, the command's GUID, FILE or an empty text, and the command line as shown_command
    // writes it.
    ctx.running_command = playlist_origin{playlist_origin::kind::menu_command,
                                          mxd::guid_format(command->guid),
                                          args.size() == 2 ? args[1] : "", shown_command(args)};
    // Built before the command executes, so it already exists when the first job starts.
    job_outcomes outcomes(ctx);
    command->commands->execute(command->index, nullptr);
    // Blocks until the jobs are over. The checks below and the queueing rely on this: before it,
    // neither the outcome nor the list of changed playlists is final.
    const int code = outcomes.wait_and_exit_code();
    // The command needed FILE on this command line.
    if (ctx.dialog_unanswered) return exit_usage;
    // A job that failed made nothing to queue.
    if (!queue || code == exit_failure) return code;
    // Reached with any code but exit_failure, so a run that ended with some other code still
    // queues what it made. A failure to queue replaces that code; otherwise the jobs' code is
    // returned unchanged.
    int queued = queue_in_mpd(ctx, *queue);
    return queued == exit_ok ? code : queued;
}

}  // namespace

// A const at namespace scope has internal linkage by default; extern lets other source files refer
// to this object by name.
extern const command_spec run_command = {
    "run", "PATH-OR-GUID [FILE] [--queue]", "execute one main-menu command",
    "Executes a main-menu command of the module, named by its path of names joined by \"/\" (a\n"
    "\"/\" inside a name is written \"\\/\", a \"\\\" as \"\\\\\") or by its GUID, as 'mixdrift-host\n"
    "menu' shows them. Waits for the background jobs the command starts and tells what failed.\n"
    "Ctrl-C aborts them; a second Ctrl-C ends the program at once. A path that names no command\n"
    "lists the nearest entries.\n"
    "  FILE     the answer to the command's file dialog (the XSPF commands)\n"
    "  --queue  appends the tracks of the playlists it made to MPD's queue (the MPD of\n"
    "           'library import --mpd'); MPD is asked first, so nothing is made when it\n"
    "           cannot be reached\n\n"
    "Examples:\n"
    "  mixdrift-host run \"Last.fm Top Tracks/your_user_name/Over Last Week\"\n"
    "  mixdrift-host run {96F90695-A739-4FF0-A3CD-32D8896EF7EA}\n"
    "  mixdrift-host run \"Save To XSPF Playlist...\" ~/mix.xspf\n"
    "  mixdrift-host run \"Last.fm Top Tracks/Custom Tags/indie\" --queue",
    true, run_menu_command};

}  // namespace host
