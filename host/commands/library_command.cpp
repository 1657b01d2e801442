// `mixdrift-host library scan|import|list|stats`.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/app/host_context.h"
#include "host/app/terminal_output.h"
#include "host/commands/command.h"
#include "host/profile/profile.h"
#include "host/services/library/library_scan.h"
#include "host/services/library/library_services.h"
#include "host/services/library/manifest_import.h"
#include "host/services/library/media_library.h"
#include "host/services/library/scan_progress.h"
#include "host/common/library/track_handle.h"
#include "host/services/players/mpd_client.h"
#include "host/services/players/mpd_library.h"
#include "host/services/players/player_config.h"
#include "host/services/playlists/playlist_services.h"
#include "host/services/playlists/playlist_store.h"
#include "sdk/utf8.h"

namespace host {

namespace {

int fail(const std::string& message) {
    host_message("mixdrift-host: library: " + message);
    return exit_failure;
}

int usage(const std::string& message) {
    host_message("mixdrift-host: library: " + message);
    host_message("Try 'mixdrift-host library --help'.");
    return exit_usage;
}

// The in-memory library and playlists follow the database after a change.
void reload(host_context& ctx) {
    // The library is refreshed before the playlists, whose items refer to its tracks. Either may
    // be absent and is then skipped.
    if (auto* lib = library_of(ctx)) lib->refresh(ctx.prof->db());
    if (auto* lists = playlists_of(ctx)) lists->reload();
}

// Ctrl-C asks the scan to stop; a second one ends the program at once.
std::atomic<bool> g_stop_scan{false};

// exchange sets the flag and returns its old value, so the first signal just asks for a stop. The
// second finds the flag set, restores the default action and raises SIGINT again. That signal is
// blocked while the handler runs, so it ends the program as the handler returns.
extern "C" void on_sigint(int) {
    if (g_stop_scan.exchange(true)) {
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    }
}

// Installs the handler for the lifetime of the object and puts the previous one back on every way
// out, exceptions included.
class sigint_scope {
public:
    sigint_scope() {
        // Cleared before the handler is installed: a flag left set by an earlier scan would stop
        // the new one at once and make its first Ctrl-C count as the second.
        g_stop_scan = false;
        struct sigaction sa{};
        sa.sa_handler = on_sigint;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &old_);
    }
    ~sigint_scope() { sigaction(SIGINT, &old_, nullptr); }
    sigint_scope(const sigint_scope&) = delete;
    sigint_scope& operator=(const sigint_scope&) = delete;

private:
    struct sigaction old_{};
};

// Scans the folders into the database, brings the in-memory copies up to date, then reports. Files
// that cannot be read are listed but leave the exit code at 0; an interrupted scan, or failures of
// the system rather than of the files, give exit_failure.
int run_scan(host_context& ctx, const std::vector<std::string>& args) {
    scan_options options;
    bool quiet = false;
    for (const auto& a : args) {
        if (a == "--quiet")
            quiet = true;
        else
            options.folders.push_back(a);
    }
    if (options.folders.empty()) return usage("scan needs at least one folder");
    // The scan gets the address of the flag that the signal handler sets; this is how Ctrl-C
    // reaches it.
    options.stop = &g_stop_scan;
    scan_progress progress(ctx.options.stderr_is_terminal);
    if (!quiet) {
        // With --quiet both callbacks stay unset, so the scan reports no progress.
        options.on_listed = [&](size_t found, size_t to_read) { progress.listed(found, to_read); };
        options.on_read = [&](size_t done, size_t total) { progress.read(done, total); };
    }
    // Installed after the arguments are checked and in force until run_scan returns, so it also
    // covers the reload and the report.
    sigint_scope interrupt;
    scan_summary s;
    try {
        s = scan_library(*ctx.prof, options);
        progress.finish();
        reload(ctx);
    } catch (const std::exception& e) {
        // The progress display is ended before the error is printed. The reload is still tried,
        // since a scan that broke off may have stored some files already; if it throws too, that
        // second error is dropped so that the first one is reported.
        progress.finish();
        try {
            reload(ctx);
        } catch (...) {
        }
        return fail(e.what());
    }
    for (const auto& [path, reason] : s.unreadable)
        host_message("mixdrift-host: library scan: cannot read '" + path + "': " + reason);
    for (const auto& [path, reason] : s.failed)
        host_message("mixdrift-host: library scan: cannot read '" + path + "': " + reason +
                     " (its tracks are kept as they were)");
    if (!quiet)
        print_line(std::to_string(s.added) + " added, " + std::to_string(s.updated) +
                   " updated, " + std::to_string(s.removed) + " removed, " +
                   std::to_string(s.unreadable.size()) + " unreadable");
    // stdout is buffered while messages to stderr are written directly, so without the flush the
    // counts could appear after the errors below.
    std::fflush(stdout);
    // Tested before s.failed, so when both apply the user is told of the interruption; the failed
    // files were listed above in any case.
    if (s.interrupted)
        return fail("scan interrupted; the files read before were kept (run it again to finish)");
    if (!s.failed.empty())
        return fail(std::to_string(s.failed.size()) +
                    " files or folders could not be read for a reason of this system, not of "
                    "the files; run the scan again once that is mended");
    return exit_ok;
}

// A root of library paths: absolute, without links where it exists here.
std::string absolute_root(const std::string& given) {
    // The error_code overload does not throw; when the path cannot be resolved, the text is used
    // as given.
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(given, ec);
    // Trailing slashes are dropped so that one folder has one spelling: "/srv/music/" becomes
    // "/srv/music". A lone "/" is kept, as the loop stops at one character.
    std::string s = ec ? given : p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Settles the address and the music root, imports, and saves both for the next run.
int run_mpd_import(host_context& ctx, const std::vector<std::string>& args) {
    std::optional<std::string> address, root;
    for (size_t i = 0; i < args.size(); ++i) {
        // A --music-root without a value after it fails this test and, as it starts with "--", the
        // next one too, so it ends in the usage error.
        if (args[i] == "--music-root" && i + 1 < args.size())
            root = args[++i];
        else if (!address && args[i].rfind("--", 0) != 0)
            address = args[i];
        else
            return usage("unexpected argument '" + args[i] + "' for import --mpd");
    }
    // Checked on the text as typed, before absolute_root could turn a relative path into an
    // absolute one.
    if (root && (root->empty() || root->front() != '/'))
        return usage("--music-root needs an absolute path, not '" + *root + "'");
    try {
        auto known = load_player_config(*ctx.prof).mpd;
        // Remembered for the commands after it: an address given, else the one before.
        mpd_config c{address.value_or(known ? known->address : ""), ""};
        mpd_client mpd(mpd_address(address.value_or(""), c.address));
        // The root comes from the first source that has one: the option, then MPD's own answer,
        // then the value remembered from an earlier import. With none of them the command fails
        // before anything is imported.
        if (root)
            c.music_root = absolute_root(*root);
        else if (auto told = mpd_music_directory(mpd))
            c.music_root = absolute_root(*told);
        else if (known && !known->music_root.empty())
            c.music_root = known->music_root;
        else
            return fail("import --mpd: " + mpd.where() +
                        " tells its music folder only on its local socket: give --music-root "
                        "DIR (its music_directory as this machine sees it)");
        scan_progress progress(ctx.options.stderr_is_terminal);
        mpd_import_progress shown;
        shown.on_listed = [&](size_t songs, size_t to_write) { progress.listed(songs, to_write); };
        auto s = import_from_mpd(*ctx.prof, mpd, c.music_root, shown);
        progress.finish();
        // Saved after the import has succeeded; an import that throws leaves the remembered
        // address and root as they were.
        save_mpd_config(*ctx.prof, c);
        reload(ctx);
        print_line(std::to_string(s.added) + " added, " + std::to_string(s.updated) +
                   " updated, " + std::to_string(s.removed) + " removed, " +
                   std::to_string(s.unchanged) + " unchanged");
        if (s.without_size > 0)
            host_message("mixdrift-host: library import: " + std::to_string(s.without_size) +
                         " songs are not reachable under '" + c.music_root +
                         "'; their size (and so their bit rate) is unknown");
        return exit_ok;
    } catch (const std::exception& e) {
        // As in run_scan, the in-memory state is refreshed even after a failure, and an error from
        // that is dropped in favour of the first.
        try {
            reload(ctx);
        } catch (...) {
        }
        return fail("import --mpd: " + std::string(e.what()));
    }
}

int run_import(host_context& ctx, const std::vector<std::string>& args) {
    // The words after --mpd are passed on without it. It is recognised just as the first word;
    // anywhere else it counts as a manifest name or a surplus argument.
    if (!args.empty() && args[0] == "--mpd") return run_mpd_import(ctx, {args.begin() + 1, args.end()});
    if (args.size() != 1) return usage("import needs exactly one manifest file");
    try {
        auto s = import_manifest(*ctx.prof, args[0],
                                 [] { host_message("library import: writing the tracks"); });
        reload(ctx);
        print_line(std::to_string(s.added) + " added, " + std::to_string(s.updated) + " updated");
        return exit_ok;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

// Cells of the tab-separated output never hold a tab or a line break of their own.
std::string_view cell(const char* text) { return text ? text : ""; }

// to_chars writes the shortest text that reads back as the same number and ignores the locale:
// 215.5 gives "215.5", with a point in any language setting.
std::string seconds_text(double seconds) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, seconds);
    return std::string(buf, r.ptr);
}

int run_list(host_context& ctx, const std::vector<std::string>& args) {
    // The largest size_t stands for no limit, as no list can be longer. A limit of 0 is accepted
    // and prints nothing.
    size_t limit = static_cast<size_t>(-1);
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--limit" && i + 1 < args.size()) {
            const std::string& n = args[++i];
            auto r = std::from_chars(n.data(), n.data() + n.size(), limit);
            // The parse must use up the whole word: "20x" stops before its end, "-5" does not
            // parse as an unsigned number, and a value too large for size_t sets an error.
            if (n.empty() || r.ec != std::errc() || r.ptr != n.data() + n.size())
                return usage("--limit needs a number, not '" + n + "'");
        } else {
            return usage("unknown argument '" + args[i] + "' for list");
        }
    }
    media_library* lib = library_of(ctx);
    if (!lib) return fail("the library is not available");
    auto all = lib->all();
    // Held until the last row is printed, because the file_info pointers read below are reached
    // through get_info_locked, which expects this lock.
    std::lock_guard lock(lib->mutex());
    // Raw pointers are cheaper to sort; they stay valid because `all` keeps its handles until the
    // function returns. The cast relies on every handle of this library being a track_handle.
    std::vector<const track_handle*> tracks;
    for (const auto& h : all) tracks.push_back(static_cast<const track_handle*>(h.get()));
    std::sort(tracks.begin(), tracks.end(), [](const track_handle* a, const track_handle* b) {
        return std::string_view(a->path()) < std::string_view(b->path());
    });
    // Cut after the sort, so --limit 20 gives the first 20 tracks in path order and not an
    // arbitrary 20.
    if (tracks.size() > limit) tracks.resize(limit);
    for (const track_handle* t : tracks) {
        const file_info* info = t->get_info_locked();
        print_row({t->path(), cell(info->meta_get("artist", 0)), cell(info->meta_get("title", 0)),
                   cell(info->meta_get("album", 0)), seconds_text(info->get_length())});
    }
    return exit_ok;
}

int run_stats(host_context& ctx) {
    media_library* lib = library_of(ctx);
    if (!lib) return fail("the library is not available");
    auto all = lib->all();
    std::set<std::string> artists;
    double total = 0;
    {
        std::lock_guard lock(lib->mutex());
        for (const auto& h : all) {
            const file_info* info = h->get_info_locked();
            // Counts the first artist value of a track; a missing or empty one adds no artist.
            // Names with the same fold key count once.
            if (const char* a = info->meta_get("artist", 0); a && *a)
                artists.insert(mxd::utf8_fold_key(a));
            total += info->get_length();
        }
    }
    // Adding 0.5 rounds to the nearest second: 3725.6 becomes 3726, shown as 1:02:06. Rounding the
    // sum once avoids adding up an error per track.
    auto seconds = static_cast<uint64_t>(total + 0.5);
    char text[160];
    std::snprintf(text, sizeof text, "tracks: %zu\nartists: %zu\ntotal length: %" PRIu64 ":%02u:%02u",
                  all.size(), artists.size(), seconds / 3600,
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    // print_text splits at the line ends; print_line would show them escaped on a single line.
    print_text(text);
    return exit_ok;
}

int run_library(host_context& ctx, const std::vector<std::string>& args) {
    if (args.empty()) return usage("a subcommand is needed: scan, import, list or stats");
    // Safe because the empty case has returned above; for a lone subcommand the result is an empty
    // list.
    std::vector<std::string> rest(args.begin() + 1, args.end());
    const std::string& sub = args[0];
    if (sub == "scan") return run_scan(ctx, rest);
    if (sub == "import") return run_import(ctx, rest);
    if (sub == "list") return run_list(ctx, rest);
    if (sub == "stats") {
        if (!rest.empty()) return usage("stats takes no arguments");
        return run_stats(ctx);
    }
    return usage("unknown subcommand '" + sub + "'");
}

}  // namespace

// The false means that the module is not loaded for this command; its subcommands work on the
// profile, the library and the playlists alone.
extern const command_spec library_command = {
    "library",
    "scan [--quiet] DIR... | import FILE.tsv | import --mpd [ADDRESS] [--music-root DIR] | list "
    "[--limit N] | stats",
    "scan music folders, import a manifest, list the library",
    "  scan DIR...        reads the tags and lengths of the audio files in the folders (mp3, flac,\n"
    "                     ogg, opus, m4a, wav and every other type TagLib reads). Only new and\n"
    "                     changed files are read; tracks of files gone from the folders are\n"
    "                     removed. Ctrl-C stops and keeps what was read. Files that cannot be\n"
    "                     read are listed at the end. --quiet shows neither the progress nor\n"
    "                     the counts at the end, only what failed (for cron).\n"
    "  import FILE.tsv    adds the tracks of a tab-separated manifest. Its first line names the\n"
    "                     columns: path (absolute), size (bytes) and length (seconds) are\n"
    "                     required, every other column is a tag (title, artist, album, date,\n"
    "                     tracknumber, ...). An empty cell leaves the tag out. A bad line\n"
    "                     imports nothing.\n"
    "  import --mpd [ADDRESS] [--music-root DIR]\n"
    "                     the library from MPD's database, without reading the files: paths,\n"
    "                     tags, durations. Like the scan, only new and changed songs are\n"
    "                     written and tracks MPD no longer has are removed. ADDRESS is HOST,\n"
    "                     HOST:PORT or a socket path (default: MPD_HOST and MPD_PORT; a\n"
    "                     password only as MPD_HOST=PASSWORD@HOST). DIR is MPD's\n"
    "                     music_directory as this machine sees it (asked of MPD on its local\n"
    "                     socket, else remembered from the last import). MPD gives no file\n"
    "                     sizes: each is read from the file system where the file is\n"
    "                     reachable, else it is 0 and the bit rate counts as 0.\n"
    "  list [--limit N]   path, artist, title, album and length of each track, tab-separated\n"
    "  stats              number of tracks and artists, total length\n\n"
    "Examples:\n"
    "  mixdrift-host library scan ~/Music\n"
    "  mixdrift-host library import tracks.tsv\n"
    "  mixdrift-host library import --mpd localhost:6600 --music-root ~/Music\n"
    "  mixdrift-host library list --limit 20",
    false, run_library};

}  // namespace host
