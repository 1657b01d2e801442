// `mixdrift-host playlists` and `mixdrift-host playlist show|export|activate|delete NAME`.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "host/app/host_context.h"
#include "host/app/terminal_output.h"
#include "host/commands/command.h"
#include "host/commands/playlist_names.h"
#include "host/commands/playlists_sync_command.h"
#include "host/profile/profile.h"
#include "host/services/files/replace_file.h"
#include "host/services/library/library_services.h"
#include "host/services/library/media_library.h"
#include "host/services/library/track_store.h"
#include "host/services/playlists/m3u8_writer.h"
#include "host/services/playlists/playlist_origins.h"
#include "host/services/playlists/playlist_services.h"
#include "host/services/playlists/playlist_store.h"

namespace host {

namespace {

// Prints the message and gives back the exit code, so that a caller can report and leave in one
// return statement; usage below works the same way for wrong arguments.
int fail(const std::string& message) {
    host_message("mixdrift-host: " + message);
    return exit_failure;
}

int usage(const std::string& command, const std::string& message) {
    host_message("mixdrift-host: " + command + ": " + message);
    host_message("Try 'mixdrift-host " + command + " --help'.");
    return exit_usage;
}

// A string_view must not be built from a null pointer, so a missing value becomes an empty cell.
// The view does not copy: the text has to stay alive until the row is printed.
std::string_view cell(const char* text) { return text ? text : ""; }

int run_playlists(host_context& ctx, const std::vector<std::string>& args) {
    // sync has to be recognised before the test for surplus arguments, which would refuse it. It
    // gets the arguments after its own name.
    if (!args.empty() && args[0] == "sync")
        return run_playlists_sync(ctx, {args.begin() + 1, args.end()});
    if (!args.empty()) return usage("playlists", "takes no arguments but sync");
    playlist_store* lists = playlists_of(ctx);
    if (!lists) return fail("the playlists are not available");
    std::vector<recorded_origin> origins;
    // What made the playlists is extra information: if it cannot be read, a message is given,
    // origins stays empty and the list is still printed with the last two columns blank.
    try {
        origins = recorded_origins(*ctx.prof);
    } catch (const std::exception& e) {
        host_message(std::string("mixdrift-host: cannot read what made the playlists: ") + e.what());
    }
    size_t active = lists->active();
    std::vector<int64_t> ids = lists->ids();
    // i is the index for the names, the counts and the active mark as well as for ids, so the
    // store must not change during the loop. The printed position is i + 1.
    for (size_t i = 0; i < ids.size(); ++i) {
        // The origin is looked up by playlist id, since a position or a name can change. made may
        // be the end iterator, so it is read just where known is true.
        auto made = std::find_if(origins.begin(), origins.end(),
                                 [&](const recorded_origin& o) { return o.playlist_id == ids[i]; });
        bool known = made != origins.end();
        print_row({std::to_string(i + 1), lists->name(i), std::to_string(lists->item_count(i)),
                   i == active ? "*" : "", known ? made->origin.shown : "",
                   known ? utc_time_text(made->made_at) : ""});
    }
    return exit_ok;
}

// The items' rows alone are read, not the library: showing a playlist costs the same in a
// library of a hundred tracks or of a million.
int show(playlist_store& lists, size_t index, sqlite::database& db) {
    // The items and the loaded tracks are walked together with one cursor, next, which moves on
    // just when the ids agree. This needs load_tracks to give its handles in the order of ids,
    // leaving out the tracks it does not find. With items 7, 9, 4 and no track 9, the handles are
    // 7 and 4: item 9 is skipped, and 7 and 4 are printed as positions 1 and 2.
    const auto items = lists.stored_items(index);
    std::vector<int64_t> ids;
    for (const auto& item : items) ids.push_back(item.track);
    const loaded_tracks tracks =
        load_tracks(db, ids, std::make_shared<std::recursive_mutex>());  // nobody else sees them
    const track_columns& info = *tracks.columns;
    size_t position = 0, next = 0;
    for (const auto& item : items) {
        // The end test comes first, because items may remain after the last handle has been used.
        if (next == tracks.handles.size() || tracks.handles[next]->id() != item.track)
            continue;  // not in the library
        // One row number serves both the handles and the columns, so the two must stay in the same
        // order.
        const size_t row = next++;
        const size_t artist = info.find(row, "artist"), title = info.find(row, "title");
        // position grows just for printed rows, so skipped items leave no gap in the numbers.
        print_row({std::to_string(++position), cell(info.value(row, artist, 0)),
                   cell(info.value(row, title, 0)), tracks.handles[row]->path(),
                   item.selected ? "*" : ""});
    }
    return exit_ok;
}

int run_playlist(host_context& ctx, const std::vector<std::string>& args) {
    // This test has to come before args[0] and args[1] are read.
    if (args.size() < 2) return usage("playlist", "an action and a playlist name are needed");
    const std::string& action = args[0];
    const std::string& name = args[1];
    // An unknown action gets 2 here as well, but it is refused before the count is compared, so
    // the message names the action and not the number of arguments.
    size_t expected = action == "export" || action == "rename" ? 3 : 2;
    if (action != "show" && action != "export" && action != "activate" && action != "delete" &&
        action != "rename")
        return usage("playlist", "unknown action '" + action + "'");
    if (args.size() != expected)
        return usage("playlist", action == "export"   ? "export needs a name and a file"
                                 : action == "rename" ? "rename needs a name and a new name"
                                                      : action + " needs exactly one name");
    playlist_store* lists = playlists_of(ctx);
    media_library* lib = library_of(ctx);
    if (!lists || !lib) return fail("the playlists are not available");
    size_t index = lists->find(name);
    if (index == playlist_store::none) return fail(no_playlist_named(lists, name));
    // Errors thrown by the actions are caught at the end and become one message with the action's
    // name and the failure exit code.
    try {
        if (action == "show") return show(*lists, index, ctx.prof->db());
        if (action == "export") {
            // The text is complete before the file is touched, so an error while building it
            // leaves an existing file as it was. The library's mutex is handed over for the
            // reading of the tracks.
            auto m3u8 = m3u8_text(lists->items(index), lib->mutex());
            replace_file(args[2], m3u8.text);
            for (const auto& path : m3u8.left_out)
                host_message("mixdrift-host: playlist export: '" + path +
                             "' left out: a path with a line break cannot be written in M3U");
            // The file has been written without the paths that were left out, but the exit code
            // says failure so that a script notices the gap.
            if (!m3u8.left_out.empty()) return exit_failure;
        } else if (action == "activate") {
            lists->set_active(index);
        } else if (action == "rename") {
            // Finding the playlist itself is no conflict: as names are compared without letter
            // case, "Mix" can be renamed to "mix".
            if (size_t other = lists->find(args[2]); other != playlist_store::none && other != index)
                return fail("playlist rename: a playlist is already named '" + lists->name(other) + "'");
            if (args[2].empty()) return usage("playlist", "rename needs a name that is not empty");
            lists->rename(index, args[2]);
        } else {
            // This last branch is delete just because the check above lets no other action
            // through. A new action needs its own branch before this one, or it would remove the
            // playlist.
            lists->remove(index);
        }
        return exit_ok;
    } catch (const std::exception& e) {
        return fail("playlist " + action + ": " + e.what());
    }
}

}  // namespace

// Must stand before playlists_command, which takes its c_str(): objects of one source file that
// are initialised at run time are built in the order they are defined. The string must not change
// later, or that pointer could dangle.
const std::string playlists_help =
    std::string("With no arguments, prints one line per playlist, tab-separated: its position,\n"
                "name and number of tracks, \"*\" for the active playlist, the command that made\n"
                "it (see 'refresh') and when (UTC); the last two are empty for a playlist that\n"
                "no command made.\n") +
    playlists_sync_help +
    "\nExamples:\n"
    "  mixdrift-host playlists\n"
    "  mixdrift-host playlists sync ~/.mpd/playlists --relative-to ~/Music --format m3u\n"
    "  mixdrift-host playlists sync --mpd localhost:6600 --music-root ~/Music";

extern const command_spec playlists_command = {
    "playlists", "[sync ...]", "list the playlists, or keep copies of them in players",
    playlists_help.c_str(), false, run_playlists};

// The actions are listed here by hand; a new one also has to go into the check, the argument count
// and the branches of run_playlist.
extern const command_spec playlist_command = {
    "playlist", "show NAME | export NAME FILE.m3u8 | activate NAME | rename NAME NEW | delete NAME",
    "show, export, activate, rename or delete a playlist",
    "NAME is compared without regard to letter case.\n"
    "  show NAME              one line per track, tab-separated: position, artist, title, path,\n"
    "                         and \"*\" when the track is selected\n"
    "  export NAME FILE.m3u8  writes the playlist as an extended M3U file (UTF-8) for other\n"
    "                         players; an existing file is replaced whole or not at all\n"
    "  activate NAME          makes it the active playlist\n"
    "  rename NAME NEW        gives it the name NEW (no other playlist may have it); its synced\n"
    "                         copies follow\n"
    "  delete NAME            removes the playlist\n\n"
    "Examples:\n"
    "  mixdrift-host playlist show \"lfm: 'alice' Top Tracks\"\n"
    "  mixdrift-host playlist export \"lfm: 'alice' Top Tracks\" ~/alice-top.m3u8",
    false, run_playlist};

}  // namespace host
