/*
 * Starts, repeats and stops the copying of all playlists to a folder or to MPD. parse turns the
 * words into a sync_request, and run_playlists_sync sends it on: --off only changes the profile, a
 * folder or --mpd starts a sync, and no target at all repeats the configured ones. Both ways of
 * starting build a sink and meet in start_sync, which writes every playlist before it saves the
 * configuration. That saved configuration is what sync_again reads on a later run.
 */
#include "host/commands/playlists_sync_command.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "host/app/host_context.h"
#include "host/app/terminal_output.h"
#include "host/commands/command.h"
#include "host/profile/profile.h"
#include "host/services/library/library_services.h"
#include "host/services/players/folder_sink.h"
#include "host/services/players/mpd_sink.h"
#include "host/services/players/player_config.h"
#include "host/services/players/player_sinks.h"
#include "host/services/playlists/playlist_services.h"
#include "host/services/playlists/playlist_store.h"
#include "host/services/playlists/playlist_sync.h"

namespace host {

// The extern declaration in the header gives this const pointer external linkage; without it the
// name would be local to this file.
const char* const playlists_sync_help =
    "  sync DIR [--relative-to ROOT] [--format m3u|m3u8]\n"
    "                 writes every playlist as a file in the folder DIR now, and from then on\n"
    "                 rewrites a playlist's file whenever the playlist changes (replaced whole\n"
    "                 or not at all) and removes it when the playlist is deleted. Only files\n"
    "                 written this way are ever replaced or removed; a name that another file\n"
    "                 holds gets \" (2)\". --relative-to writes the paths of tracks under ROOT\n"
    "                 relative to it (MPD's music_directory, a media server's library); the\n"
    "                 others stay absolute and are counted in a line. --format m3u for MPD's\n"
    "                 playlist_directory; the default is m3u8. Both are extended M3U in UTF-8.\n"
    "  sync --mpd [ADDRESS] [--music-root ROOT]\n"
    "                 writes every playlist as an MPD stored playlist of the same name now, and\n"
    "                 from then on at every change. ADDRESS is HOST, HOST:PORT or a socket\n"
    "                 path (default: MPD_HOST and MPD_PORT, as MPD's own clients use); a\n"
    "                 password is given only as MPD_HOST=PASSWORD@HOST. ROOT is MPD's\n"
    "                 music_directory on this machine (default: the one 'library import\n"
    "                 --mpd' used); tracks MPD does not know are left out and counted.\n"
    "  sync           writes every playlist again wherever they are synced\n"
    "  sync --off     stops the folder sync; sync --mpd --off stops the MPD sync. The copies\n"
    "                 written stay.\n";

namespace {

// For words that make no valid request; fail below is for a valid request that could not be
// carried out, and gives no hint about --help.
int usage(const std::string& message) {
    host_message("mixdrift-host: playlists sync: " + message);
    host_message("Try 'mixdrift-host playlists --help'.");
    return exit_usage;
}

int fail(const std::string& message) {
    host_message("mixdrift-host: playlists sync: " + message);
    return exit_failure;
}

// A root of library paths, absolute and without links where it exists; it need not exist here
// (the files of a remote player's library).
std::string library_root(const std::string& given, std::string& error) {
    // A relative path is refused rather than resolved against the current directory: 'music' is an
    // error, while '/srv/music' passes even when no such folder exists. Callers take the empty
    // result as the sign of failure.
    std::error_code ec;
    std::filesystem::path p = given;
    if (p.is_absolute()) p = std::filesystem::weakly_canonical(p, ec);
    if (!p.is_absolute() || ec) {
        error = "'" + given + "' is not an absolute path";
        return "";
    }
    // Trailing slashes go, so '/srv/music/' and '/srv/music' give the same root; the size test
    // keeps '/' itself from becoming empty.
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// An existing folder as an absolute path without links; empty (and `error` set) otherwise.
std::string existing_folder(const std::string& given, std::string& error) {
    // The error_code overloads report a missing path here instead of throwing. Unlike
    // library_root, a relative path is accepted and resolved against the current directory.
    std::error_code ec;
    auto p = std::filesystem::canonical(given, ec);
    if (ec || !std::filesystem::is_directory(p, ec)) {
        error = "'" + given + "' is not a folder";
        return "";
    }
    return p.string();
}

// The optionals keep an option that was not given apart from one given as an empty string, which
// parse accepts and the path checks later refuse.
struct sync_request {
    bool mpd = false, off = false;
    std::optional<std::string> folder, address, relative_to, music_root, format;
};

// `error` must come in empty: the test near the end takes any text in it as a failure. An option
// given twice keeps its last value.
std::optional<sync_request> parse(const std::vector<std::string>& args, std::string& error) {
    sync_request r;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the word after the option, whatever it looks like, and moves i past it so that the
        // loop does not read it again as an argument.
        auto value = [&](std::optional<std::string>& slot) {
            if (i + 1 == args.size()) {
                error = a + " needs a value";
                return false;
            }
            slot = args[++i];
            return true;
        };
        if (a == "--mpd") {
            r.mpd = true;
        } else if (a == "--off") {
            r.off = true;
        } else if (a == "--relative-to" || a == "--music-root" || a == "--format") {
            if (!value(a == "--format" ? r.format : a == "--relative-to" ? r.relative_to : r.music_root))
                return std::nullopt;
        } else if (a.rfind("--", 0) == 0) {
            error = "unknown option '" + a + "'";
            return std::nullopt;
        } else if (r.mpd && !r.address && !r.folder) {
            // A bare word is an address only after --mpd: 'sync --mpd host' sets the address, but
            // 'sync host --mpd' has already taken 'host' as the folder and is refused below. The
            // tests on both slots let only one bare word through.
            r.address = a;
        } else if (!r.folder && !r.address) {
            r.folder = a;
        } else {
            error = "unexpected argument '" + a + "'";
            return std::nullopt;
        }
    }
    // Combinations are checked after all words are read, so the order of the options does not
    // matter here. The first rule broken gives the message: '--mpd --off --format m3u' is told
    // about --mpd, not about --off.
    if (r.mpd && (r.folder || r.relative_to || r.format))
        error = "--mpd takes an address and --music-root, not a folder, --relative-to or --format";
    else if (!r.mpd && r.music_root)
        error = "--music-root goes with --mpd";
    else if (r.off && (r.folder || r.address || r.relative_to || r.music_root || r.format))
        error = "--off takes nothing else (but --mpd)";
    else if (r.format && *r.format != "m3u" && *r.format != "m3u8")
        error = "--format is m3u or m3u8, not '" + *r.format + "'";
    if (!error.empty()) return std::nullopt;
    return r;
}

void say_written(size_t playlists, const std::string& where) {
    print_line(std::to_string(playlists) + (playlists == 1 ? " playlist" : " playlists") +
               " written to " + where);
}

// Writes everything to the new sink first: the configuration is kept only when that worked.
int start_sync(host_context& ctx, playlist_sink& sink, const std::function<void()>& save) {
    // `save` is the only part that differs between folder and MPD. It runs last, so when a copy
    // fails the configuration stored before stays in force.
    playlist_store* lists = playlists_of(ctx);
    playlist_sync* sync = playlist_sync_of(ctx);
    if (!lists || !sync) return fail("the playlists are not available");
    // put_all returns a count that is above zero when copies failed; the message relies on those
    // having been named in the output already.
    if (sync->put_all(sink) > 0)
        return fail("not synced; the copies above are missing in " + sink.where());
    save();
    say_written(lists->count(), sink.where());
    return exit_ok;
}

// r.folder must be set, which run_playlists_sync checks before calling.
int sync_folder(host_context& ctx, const sync_request& r, media_library& library) {
    std::string error;
    folder_sync_config c;
    c.folder = existing_folder(*r.folder, error);
    if (c.folder.empty()) return fail(error);
    if (r.relative_to) {
        c.relative_to = library_root(*r.relative_to, error);
        if (c.relative_to.empty()) return fail("--relative-to: " + error);
    }
    // An absent format compares unequal to "m3u" and so gives m3u8, the default; parse has already
    // refused every other word.
    c.format = r.format == "m3u" ? playlist_file_format::m3u : playlist_file_format::m3u8;
    folder_sink sink(*ctx.prof, library, c);
    // The lambda holds `c` by reference, which works because start_sync calls it before returning.
    return start_sync(ctx, sink, [&] { save_folder_sync(*ctx.prof, c); });
}

int sync_mpd(host_context& ctx, const sync_request& r, media_library& library) {
    auto known = load_player_config(*ctx.prof).mpd;
    mpd_config c;
    // The address given now wins over the stored one; with neither it stays empty. An MPD
    // configuration may thus be saved without an address.
    c.address = r.address.value_or(known ? known->address : "");
    if (r.music_root) {
        std::string error;
        c.music_root = library_root(*r.music_root, error);
        // A bad root ends the command here instead of falling back to the stored one.
        if (c.music_root.empty()) return fail("--music-root: " + error);
    } else if (known && !known->music_root.empty()) {
        c.music_root = known->music_root;
    } else {
        return fail("MPD's music folder is not known: give --music-root DIR (its "
                    "music_directory) or run 'library import --mpd' first");
    }
    try {
        // The last argument is the address from this command line alone, empty when `c.address`
        // came from the stored configuration.
        mpd_sink sink(*ctx.prof, library, c, r.address.value_or(""));
        // Connecting comes before any playlist is written, so an mpd_error from it ends the
        // command with nothing saved.
        sink.connect();
        return start_sync(ctx, sink, [&] {
            // Two settings are saved: where MPD is, and that syncing to it is on. 'sync --mpd
            // --off' changes only the second, so a later 'sync --mpd' can still find the address
            // and the root.
            save_mpd_config(*ctx.prof, c);
            save_mpd_sync(*ctx.prof, true);
        });
    } catch (const mpd_error& e) {
        return fail(e.what());
    }
}

// Again to every configured sink, e.g. after one was unreachable.
int sync_again(host_context& ctx, media_library& library) {
    player_config config = load_player_config(*ctx.prof);
    playlist_sync* sync = playlist_sync_of(ctx);
    if (!sync) return fail("the playlists are not available");
    auto sinks = configured_sinks(*ctx.prof, library, config);
    if (sinks.empty()) return fail("the playlists are not synced anywhere");
    // One failing sink does not keep the others from being written, but it makes the exit code a
    // failure whatever the later ones return.
    int code = exit_ok;
    for (auto& sink : sinks) {
        if (sync->put_all(*sink) > 0)
            code = exit_failure;
        else
            say_written(playlists_of(ctx)->count(), sink->where());
    }
    return code;
}

}  // namespace

int run_playlists_sync(host_context& ctx, const std::vector<std::string>& args) {
    std::string error;
    auto r = parse(args, error);
    if (!r) return usage(error);
    media_library* library = library_of(ctx);
    if (!library) return fail("the media library is not available");
    try {
        // Tested first because '--mpd --off' sets both flags and would otherwise start a sync.
        // Neither sink is opened and no copy is touched.
        if (r->off) {
            if (r->mpd)
                save_mpd_sync(*ctx.prof, false);
            else
                save_folder_sync(*ctx.prof, std::nullopt);
            return exit_ok;
        }
        // parse never lets a folder and --mpd through together, so the order of these two tests
        // does not matter. With neither, the request is a plain 'sync'.
        if (r->folder) return sync_folder(ctx, *r, *library);
        if (r->mpd) return sync_mpd(ctx, *r, *library);
        return sync_again(ctx, *library);
    } catch (const std::exception& e) {
        // Catches what the steps below throw, such as errors in reading or saving the profile;
        // sync_mpd has turned an mpd_error into a message before it gets here.
        return fail(e.what());
    }
}

}  // namespace host
