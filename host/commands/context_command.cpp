// `mixdrift-host context ITEM --select SEL...` and `context --list --select SEL...`: the track
// context menu of the module on a selection of library tracks.
#include <cstdio>
#include <string>
#include <vector>

#include "host/common/menus/context_menu.h"
#include "host/app/host_context.h"
#include "host/app/module_loader.h"
#include "host/app/terminal_output.h"
#include "host/commands/command.h"
#include "host/commands/job_outcomes.h"
#include "host/commands/track_selection.h"
#include "host/services/http/request_tally.h"
#include "host/services/jobs/job_registry.h"
#include "host/services/jobs/threaded_process_service.h"
#include "host/services/library/library_services.h"
#include "host/common/library/track_record.h"
#include "host/services/players/now_playing.h"
#include "host/services/playlists/playlist_services.h"
#include "sdk/utf8.h"

namespace host {

namespace {

int usage(const std::string& message) {
    host_message("mixdrift-host: context: " + message);
    host_message("Try 'mixdrift-host context --help'.");
    return exit_usage;
}

int fail(const std::string& message) {
    host_message("mixdrift-host: context: " + message);
    return exit_failure;
}

// Joins the popup names from the outermost in stored order: popups A and B give "A/B", and an item
// without popups gives an empty string.
std::string popup_path(const context_item& item) {
    std::string path;
    for (const auto& p : item.popups) path += (path.empty() ? "" : "/") + p;
    return path;
}

// Works in stages: parse the words, resolve every selection, find the item, run it, then wait for
// the jobs it started. Nothing of the module runs until all tracks are resolved, so one bad
// --select leaves everything untouched.
int run_context(host_context& ctx, const std::vector<std::string>& args) {
    bool list = false;
    std::string item_word;
    std::vector<std::string> select_words;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--list") {
            list = true;
        } else if (args[i] == "--select") {
            // The value is taken whatever it looks like, even when it starts with "--"; just a
            // missing one is an error.
            if (i + 1 == args.size()) return usage("--select needs a track");
            select_words.push_back(args[++i]);
        } else if (item_word.empty() && args[i].rfind("--", 0) != 0) {
            item_word = args[i];
        } else {
            return usage("unexpected argument '" + args[i] + "'");
        }
    }
    // True when both or neither were given: an item with --list compares true to true, no item
    // without --list compares false to false.
    if (list == !item_word.empty()) return usage("give either an item or --list");
    if (select_words.empty()) return usage("at least one --select is needed");

    media_library* library = library_of(ctx);
    if (!library) return fail("the media library is not available");
    metadb_handle_list selection;
    for (const auto& word : select_words) {
        std::string error;
        auto parsed = parse_selection_word(word, error);
        metadb_handle_ptr track;
        // The song playing now has to be asked of the player, so this kind needs the profile; the
        // other kinds are resolved from the library and playlists in memory.
        if (parsed && parsed->type == selection_word::kind::now_playing)
            track = mpd_now_playing_track(*ctx.prof, *library, error);
        else if (parsed)
            track = resolve_selection_word(*parsed, *library, playlists_of(ctx), error);
        // Either step may have failed, the parse or the lookup; both leave track null and the
        // reason in error.
        if (!track) return fail(error);
        selection.push_back(track);
    }

    auto items = collect_context_items(*ctx.module);
    if (list) {
        for (const auto& shown : context_menu_for(items, selection))
            print_row({mxd::guid_format(shown.item->guid), popup_path(*shown.item), shown.caption});
        return exit_ok;
    }
    // The search covers all items of the module, not just those shown for this selection. Captions
    // are tried after it, so a match found here wins over another item's caption.
    const context_item* item = find_context_item(items, item_word);
    // The caption that --list shows for this selection names its item too.
    if (!item)
        for (const auto& shown : context_menu_for(items, selection))
            if (stricmp_utf8(shown.caption, item_word) == 0) item = shown.item;
    if (!item) {
        host_message("mixdrift-host: context: no context-menu item '" + item_word + "'; there are:");
        for (const auto& i : items) host_message("  " + mxd::guid_format(i.guid) + "  " + i.name);
        return exit_failure;
    }
    {
        // selection[0] exists: at least one --select was required and each one added a track or
        // returned.
        std::string path(path_of_location(selection[0]->get_location()));
        // Set before the item runs, so that playlists made by it or its jobs can be traced to this
        // command. The item is kept by GUID, and the last text repeats the command with the first
        // track's path.
        ctx.running_command = playlist_origin{playlist_origin::kind::context_item,
                                              mxd::guid_format(item->guid), path,
                                              "context \"" + item_word + "\" --select \"" +
                                                  path + "\""};
    }
    // Must be built before the item runs, since it marks the failure counts that
    // wait_and_exit_code compares with later.
    job_outcomes outcomes(ctx);
    job_registry* jobs = installed_job_registry(ctx);
    // Taken before the run; a higher count right after it means that the item started a job.
    const size_t running = jobs ? jobs->running() : 0;
    // A track action blocks here until its exchanges are done; Ctrl-C then ends the program.
    // Its requests are made on this thread; a job's are counted by the job.
    http::request_tally requests;
    {
        // The scope ends with the item, so requests made on this thread later, during the wait for
        // jobs, stay out of the tally.
        http::tally_scope scope(requests);
        run_context_item(*item, selection);
    }
    if (auto line = requests.summary()) host_message(*line);
    // Compared before the wait below, because afterwards the started jobs are no longer running.
    const bool started_job = jobs && jobs->running() > running;
    int code = outcomes.wait_and_exit_code();
    // A love, unlove, ban or unban that was refused, broke off, or never got to send anything
    // (the module has told why).
    if (!started_job && (requests.failed() > 0 || requests.requests() == 0)) {
        // No request and no job means that the item found nothing to do, and a silent exit code of
        // 1 would leave the user without a reason.
        if (requests.requests() == 0)
            host_message("mixdrift-host: context: '" + item->name + "' did nothing for this selection");
        code = exit_failure;
    }
    return code;
}

}  // namespace

// extern is needed because a const at namespace scope is otherwise private to its source file, and
// the command table links to this name. The module is loaded first, as run_context dereferences
// ctx.module.
extern const command_spec context_command = {
    "context", "ITEM --select SEL [--select SEL]... | --list --select SEL...",
    "run a context-menu item on selected tracks",
    "Runs a context-menu item of the module on a selection of library tracks, as if chosen from\n"
    "the menu of the selected tracks; only the first selected track counts for the module's\n"
    "items. ITEM is the item's name, its popup path and name joined by \"/\", its GUID, or the\n"
    "caption --list shows for the selection (letter case aside).\n"
    "  --select SEL   a track: its path, \"ARTIST - TITLE\" (split at the first \" - \", letter\n"
    "                 case ignored; the first such library track), or playlist:NAME:POS (POS\n"
    "                 from 1), or mpd:current (the song MPD plays now; see 'library import\n"
    "                 --mpd'); repeat it to select several tracks\n"
    "  --list         print the items shown for the selection instead, one per line,\n"
    "                 tab-separated: GUID, popup, caption\n"
    "Waits for the jobs the item starts and tells what failed. Ctrl-C aborts them; a second\n"
    "Ctrl-C ends the program at once.\n"
    "Love, unlove, ban and unban wait for Last.fm (Ctrl-C ends the program at once then) and exit\n"
    "with 1 when Last.fm refused them or could not be reached.\n\n"
    "Examples:\n"
    "  mixdrift-host context --list --select \"Nirvana - Lithium\"\n"
    "  mixdrift-host context \"Last.fm Love Track\" --select ~/music/lithium.flac\n"
    "  mixdrift-host context \"Last.fm Similar Tracks\" --select \"playlist:Default:3\"\n"
    "  mixdrift-host context \"Last.fm Love Track\" --select mpd:current",
    true, run_context};

}  // namespace host
