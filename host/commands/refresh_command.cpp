// `mixdrift-host refresh [NAME...]`: makes playlists again with the command that made them.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "host/common/menus/context_menu.h"
#include "host/app/host_context.h"
#include "host/common/menus/menu_tree.h"
#include "host/app/module_loader.h"
#include "host/app/terminal_output.h"
#include "host/commands/command.h"
#include "host/commands/job_outcomes.h"
#include "host/profile/profile.h"
#include "host/services/library/library_services.h"
#include "host/services/library/media_library.h"
#include "host/services/playlists/playlist_origins.h"
#include "host/services/playlists/playlist_services.h"
#include "host/services/playlists/playlist_store.h"

namespace host {

namespace {

// Returns the exit code so that callers can report and leave in one statement. In run_refresh's
// loop that ends one playlist, not the whole run.
int fail(const std::string& message) {
    host_message("mixdrift-host: refresh: " + message);
    return exit_failure;
}

// The worse of two outcomes: a failure over some failed requests over success.
int worse(int a, int b) {
    // The codes cannot be compared as numbers: by the help text a failure is 1 and a partial one
    // 3, yet failure must win. So worse(3, 1) is 1, and on a tie the first is kept.
    auto rank = [](int code) { return code == exit_failure ? 2 : code == exit_partial ? 1 : 0; };
    return rank(b) > rank(a) ? b : a;
}

// Runs what made one playlist, as `run` or `context` would, and waits for its jobs.
int make_again(host_context& ctx, const std::string& name, const playlist_origin& origin) {
    // These context fields are shared by all playlists of the run, so each starts by clearing what
    // the last one left. An old id in made_by_running_command would mislead check_made, and an old
    // dialog_answer would hand one playlist's file to the next command.
    ctx.running_command = origin;
    ctx.made_by_running_command.clear();
    ctx.dialog_unanswered = false;
    ctx.dialog_answer.reset();
    // Built before the command starts and asked for the result at the end, once the command has
    // been run.
    job_outcomes outcomes(ctx);
    if (origin.type == playlist_origin::kind::menu_command) {
        menu_node root = build_main_menu(*ctx.module);
        const menu_node* command = find_menu_command(root, origin.guid);
        if (!command)
            return fail("'" + name + "': the module has no main-menu command " + origin.guid +
                        " any more");
        // For a menu command the argument is the answer to its dialog; without one dialog_answer
        // stays unset.
        if (!origin.argument.empty()) ctx.dialog_answer = origin.argument;
        command->commands->execute(command->index, nullptr);
    } else {
        auto items = collect_context_items(*ctx.module);
        const context_item* item = find_context_item(items, origin.guid);
        media_library* library = library_of(ctx);
        // For a context-menu item the argument is the path of the track it was run on.
        metadb_handle_ptr track = library ? library->find_by_path(origin.argument) : nullptr;
        if (!item)
            return fail("'" + name + "': the module has no context-menu item " + origin.guid +
                        " any more");
        if (!track)
            return fail("'" + name + "': its track '" + origin.argument +
                        "' is no longer in the library");
        run_context_item(*item, metadb_handle_list{track});
    }
    return outcomes.wait_and_exit_code();
}

// A command makes the playlist of its own name. After a rename, or a change of the user name
// or of the prefix setting, it makes another one: this playlist was then not made again.
int check_made(host_context& ctx, playlist_store& lists, int64_t id, const std::string& name) {
    // Filled while the command and its jobs ran, so this is called only after make_again has
    // waited for them.
    const auto& made = ctx.made_by_running_command;
    // Compared by id and not by name, so the playlist itself must have been made again; another
    // one does not count, whatever it is called.
    if (std::find(made.begin(), made.end(), id) != made.end()) return exit_ok;
    if (made.empty()) return fail("'" + name + "' was not made again: its command made no playlist");
    // A playlist that no longer has a snapshot is left out of the list.
    std::string others;
    for (int64_t other : made)
        if (auto list = lists.snapshot(other))
            others += (others.empty() ? "\"" : ", \"") + list->name + "\"";
    return fail("'" + name + "' was not made again: its command made " + others +
                " (renamed since, or the user name or the 'lfm: ' prefix changed; delete '" +
                name + "' to stop refreshing it)");
}

// First gathers all the work, then runs it. An unknown name, or one that no command made,
// therefore ends the command before anything has run.
int run_refresh(host_context& ctx, const std::vector<std::string>& names) {
    playlist_store* lists = playlists_of(ctx);
    if (!lists) return fail("the playlists are not available");
    std::vector<recorded_origin> origins;
    try {
        origins = recorded_origins(*ctx.prof);
    } catch (const std::exception& e) {
        return fail(std::string("cannot read what made the playlists: ") + e.what());
    }
    // The pointer leads into `origins`, which is not changed after it is read; null means that no
    // command is recorded for the playlist.
    auto origin_of = [&](int64_t id) -> const recorded_origin* {
        for (const auto& o : origins)
            if (o.playlist_id == id) return &o;
        return nullptr;
    };
    // In playlist order; each name must name a playlist that a command made.
    struct one_playlist {
        int64_t id;
        std::string name;
        playlist_origin origin;
    };
    // Holds copies of id, name and origin, so commands that change the store while they run do not
    // disturb the list being worked through.
    std::vector<one_playlist> work;
    // Used alongside lists->find below: the index of a name is also its place in `ids`, which
    // holds only while the store does not change in between.
    std::vector<int64_t> ids = lists->ids();
    if (names.empty()) {
        // With no names given, playlists that no command made are passed over in silence; naming
        // one of them is an error.
        for (int64_t id : ids)
            if (const recorded_origin* o = origin_of(id))
                work.push_back({id, lists->snapshot(id)->name, o->origin});
    } else {
        // Work follows the order of the names, and a name given twice is run twice.
        for (const auto& name : names) {
            size_t index = lists->find(name);
            if (index == playlist_store::none) return fail("no playlist is named '" + name + "'");
            const recorded_origin* o = origin_of(ids[index]);
            if (!o) return fail("'" + lists->name(index) + "' was not made by a command (nothing to run again)");
            work.push_back({ids[index], lists->name(index), o->origin});
        }
    }
    int code = exit_ok;
    for (const auto& [id, name, origin] : work) {
        int one = make_again(ctx, name, origin);
        // After a failure check_made is skipped, as it would only add a second message. A partial
        // result is still checked, and becomes a failure if the playlist was not among those made.
        if (one != exit_failure) one = worse(one, check_made(ctx, *lists, id, name));
        // A playlist with some failed requests gets no line here; only the exit code tells of it.
        if (one == exit_ok) {
            print_line("refreshed: " + name);
        }
        // A failure does not stop the playlists after it. Results of 0, 3 and 0 end as 3, and a
        // single 1 among them makes it 1.
        code = worse(code, one);
    }
    // Each make_again replaces the running command, so it needs clearing only after the last one.
    ctx.running_command.reset();
    return code;
}

}  // namespace

extern const command_spec refresh_command = {
    "refresh", "[NAME...]", "make playlists again with the commands that made them",
    "Runs again, one after another, the command that made each named playlist (all of them that\n"
    "a command made, when none is named): the main-menu command with its FILE, or the\n"
    "context-menu item on its track, as 'playlists' shows. Its synced copies follow. Requests\n"
    "stay within the same rate cap as a single command. NAME is compared without regard to\n"
    "letter case. A job that fails keeps its playlist as it was. One line on stdout per\n"
    "playlist made again.\n\n"
    "Exit codes: 0 all made again, 1 one failed (or could not be run), 3 some requests failed.\n\n"
    "Examples:\n"
    "  mixdrift-host refresh\n"
    "  mixdrift-host refresh \"'indie' Top Tracks\"\n"
    "  cron: 0 6 * * *  mixdrift-host refresh >/dev/null",
    true, run_refresh};

}  // namespace host
