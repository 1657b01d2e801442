// SIGKILL of the host in the middle of writing the profile, at random moments (fixed seed, a
// bounded count): during a library scan of real audio files, a large manifest import and the
// filling of a large playlist. The moments are drawn from the line each command prints when its
// writing begins to its end, and at least one kill must find the command still at work.
// Afterwards the profile opens, nothing committed is lost, and nothing is half written: a scan
// keeps whole batches, an import all or nothing, a playlist is either as before or complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/support/audio_fixtures.h"
#include "reliability/support/tour.h"

namespace mxd::reliability {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ms_double = std::chrono::duration<double, std::milli>;

constexpr unsigned seed = 20101016;
constexpr int kills = 12;

// A profile whose database is put back to a saved state before every kill.
class profile_copy {
public:
    explicit profile_copy(const std::string& profile) : profile_(profile) {
        fs::copy_file(file(), saved(), fs::copy_options::overwrite_existing);
    }
    void restore() const {
        std::error_code ec;
        fs::remove(file() + "-journal", ec);
        fs::copy_file(saved(), file(), fs::copy_options::overwrite_existing);
        ::chmod(file().c_str(), 0600);
    }

private:
    std::string file() const { return profile_ + "/profile.sqlite"; }
    std::string saved() const { return profile_ + ".saved"; }
    std::string profile_;
};

// Runs the command, kills it `after` into the run, and says whether it was still running.
bool kill_after(tour& t, const std::vector<std::string>& command, std::chrono::microseconds after,
                const std::string& start_line = "") {
    auto host = t.start_host(command);
    if (!start_line.empty() && !host->wait_for_stderr(start_line, 30s))
        throw std::runtime_error("no '" + start_line + "' from " + command[0] + ": " + host->err());
    std::this_thread::sleep_for(after);
    host->send(SIGKILL);
    auto status = host->wait(30s);
    if (!status) throw std::runtime_error("the host outlived SIGKILL");
    return !status->exited;
}

// Kills the command `after` into the run (from start_line) on the profile as saved. A run that
// ended before the kill is run again from the saved profile with half the delay, down to a kill
// right at start_line, so every kill lands while the command works, however fast the machine.
// Returns whether it did, and counts the runs that had ended in `ended`.
bool kill_while_running(tour& t, const profile_copy& saved, const std::vector<std::string>& command,
                        std::chrono::microseconds after, const std::string& start_line,
                        int& ended) {
    for (int tries = 0; tries < 12; ++tries) {
        saved.restore();
        if (kill_after(t, command, after, start_line)) return true;
        ++ended;
        after /= 2;
    }
    return false;
}

// How long a command runs, from the start (or from start_line on stderr) to its end.
double run_ms(tour& t, const std::vector<std::string>& command,
              const std::string& start_line = "") {
    auto host = t.start_host(command);
    auto start = std::chrono::steady_clock::now();
    if (!start_line.empty()) {
        if (!host->wait_for_stderr(start_line, 30s)) throw std::runtime_error("no " + start_line);
        start = std::chrono::steady_clock::now();
    }
    auto status = host->wait(120s);
    if (!status || !status->exited || status->code != 0)
        throw std::runtime_error(command[0] + " failed: " + host->err());
    return ms_double(host->ended_at() - start).count();
}

std::vector<std::string> library_paths(tour& t) {
    auto r = t.host({"library", "list"});
    if (r.exit_code != 0) throw std::runtime_error("library list failed: " + r.err);
    std::vector<std::string> paths;
    for (const auto& line : e2e::lines_of(r.out)) paths.push_back(line.substr(0, line.find('\t')));
    return paths;
}

size_t track_count(tour& t) {
    auto r = t.host({"library", "stats"});
    if (r.exit_code != 0) throw std::runtime_error("library stats failed: " + r.err);
    return std::stoul(r.out.substr(r.out.find("tracks: ") + 8));
}

std::string histogram(const std::map<std::string, int>& counts) {
    std::string text;
    for (const auto& [what, n] : counts)
        text += (text.empty() ? "" : ", ") + what + ": " + std::to_string(n);
    return text;
}

TEST(CrashRecovery, ScanKilledKeepsWholeBatches) {
    if (!test::have_audio_encoder())
        GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it); no audio files";
    tour_setup setup;
    setup.import_library = false;
    tour t(setup);
    // Three times the scan's batch of 500 files, and a folder scanned before.
    constexpr size_t kept = 100, scanned = 1500, batch = 500;
    const fs::path before = fs::path(t.folder()) / "music-before";
    const fs::path music = fs::path(t.folder()) / "music";
    fs::create_directories(before);
    fs::create_directories(music);
    test::make_audio_file("mp3", before / "0.mp3");
    for (size_t i = 1; i < kept; ++i)
        fs::copy_file(before / "0.mp3", before / (std::to_string(i) + ".mp3"));
    for (size_t i = 0; i < scanned; ++i)
        fs::copy_file(before / "0.mp3", music / (std::to_string(i) + ".mp3"));
    ASSERT_EQ(t.host({"library", "scan", before.string()}).exit_code, 0);
    const std::vector<std::string> committed = library_paths(t);
    ASSERT_EQ(committed.size(), kept);

    profile_copy saved(t.profile());
    const std::vector<std::string> scan = {"library", "scan", music.string()};
    // Printed once the folder is listed; reading and writing the batches follow.
    const std::string writing = "audio files found";
    const double full_ms = run_ms(t, scan, writing);
    std::mt19937 random(seed);
    std::map<std::string, int> outcomes;
    int mid_write = 0;
    int ended = 0;
    for (int k = 0; k < kills; ++k) {
        auto at = std::chrono::microseconds(
            std::uniform_int_distribution<long>(0, static_cast<long>(full_ms * 1000))(random));
        SCOPED_TRACE("killed " + std::to_string(at.count() / 1000) + " ms into the scan");
        bool killed = kill_while_running(t, saved, scan, at, writing, ended);
        mid_write += killed;

        auto stats = t.host({"library", "stats"});
        ASSERT_EQ(stats.exit_code, 0) << stats.err;
        std::vector<std::string> paths = library_paths(t);
        std::set<std::string> present(paths.begin(), paths.end());
        for (const auto& p : committed) EXPECT_TRUE(present.count(p)) << "lost: " << p;
        size_t new_tracks = paths.size() - kept;
        EXPECT_TRUE(new_tracks % batch == 0 || new_tracks == scanned) << new_tracks << " new";
        outcomes[std::to_string(new_tracks) + " of " + std::to_string(scanned)]++;

        // The next scan reads only what was not committed.
        auto again = t.host({"library", "scan", music.string()});
        ASSERT_EQ(again.exit_code, 0) << again.err;
        const std::string summary = std::to_string(scanned - new_tracks) + " added, 0 updated";
        EXPECT_NE(again.out.find(summary), std::string::npos) << again.out;
    }
    EXPECT_EQ(mid_write, kills) << "a scan could not be killed before its end";
    std::printf("[ figures  ] scan of %zu files (%.0f ms) killed %d times (seed %u; %d runs had "
                "ended first and were killed sooner): %s\n",
                scanned, full_ms, kills, seed, ended, histogram(outcomes).c_str());
}

// Into a library with tracks the rows are written one by one; into an empty one the paths' index
// is dropped and built again after the rows, in the same transaction.
void import_killed_imports_all_or_nothing(bool into_empty_library) {
    tour_setup setup;
    setup.import_library = !into_empty_library;
    tour t(setup);
    const size_t before = track_count(t);
    constexpr size_t rows = 20000;
    const std::string manifest = t.folder() + "/many.tsv";
    {
        std::ofstream out(manifest);
        out << "path\tsize\tlength\ttitle\tartist\n";
        for (size_t i = 0; i < rows; ++i)
            out << "/srv/many/" << i << ".flac\t1000\t200\tSong " << i << "\tArtist " << i % 97
                << "\n";
    }
    profile_copy saved(t.profile());
    const std::vector<std::string> import = {"library", "import", manifest};
    // Printed inside the transaction, once the manifest is read.
    const std::string writing = "library import: writing";
    const double full_ms = run_ms(t, import, writing);
    std::mt19937 random(seed);
    std::map<std::string, int> outcomes;
    int mid_write = 0;
    int ended = 0;
    for (int k = 0; k < kills; ++k) {
        auto at = std::chrono::microseconds(
            std::uniform_int_distribution<long>(0, static_cast<long>(full_ms * 1000))(random));
        SCOPED_TRACE("killed " + std::to_string(at.count() / 1000) + " ms into the writing");
        bool killed = kill_while_running(t, saved, import, at, writing, ended);
        mid_write += killed;
        size_t tracks = track_count(t);
        EXPECT_TRUE(tracks == before || tracks == before + rows) << tracks << " tracks";
        outcomes[tracks == before ? "nothing" : tracks == before + rows ? "all" : "part"]++;
        // The rest of the profile is untouched.
        auto shown = t.host({"settings"});
        EXPECT_EQ(shown.exit_code, 0) << shown.err;
        EXPECT_NE(shown.out.find("cfg_lastfm_user: 'demo_user'"), std::string::npos);
    }
    EXPECT_EQ(mid_write, kills) << "an import could not be killed before its end";
    // The paths are still unique: after one more import, the same rows update every track.
    auto once = t.host(import);
    ASSERT_EQ(once.exit_code, 0) << once.err;
    auto again = t.host(import);
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_NE(again.out.find("0 added, " + std::to_string(rows) + " updated"), std::string::npos)
        << again.out;
    std::printf("[ figures  ] import of %zu rows into %s (%.0f ms of writing) killed %d times "
                "(seed %u; %d runs had ended first and were killed sooner): %s\n",
                rows, into_empty_library ? "an empty library" : "a library", full_ms, kills, seed,
                ended, histogram(outcomes).c_str());
}

TEST(CrashRecovery, ImportKilledImportsAllOrNothing) { import_killed_imports_all_or_nothing(false); }

TEST(CrashRecovery, ImportIntoEmptyLibraryKilledImportsAllOrNothing) {
    import_killed_imports_all_or_nothing(true);
}

// An XSPF file of `count` tracks from the many-tracks manifest, starting at `first`.
void write_xspf(const std::string& file, size_t first, size_t count) {
    std::ofstream out(file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n<trackList>\n";
    for (size_t i = first; i < first + count; ++i)
        out << "<track><title>Song " << i << "</title><creator>Artist " << i
            << "</creator></track>\n";
    out << "</trackList>\n</playlist>\n";
}

TEST(CrashRecovery, PlaylistFillKilledLeavesItAsBeforeOrComplete) {
    tour_setup setup;
    setup.import_library = false;
    tour t(setup);
    constexpr size_t tracks = 13000, before_count = 3000, after_count = 10000;
    const std::string manifest = t.folder() + "/many.tsv";
    {
        std::ofstream out(manifest);
        out << "path\tsize\tlength\ttitle\tartist\n";
        for (size_t i = 0; i < tracks; ++i)
            out << "/srv/many/" << i << ".flac\t1000\t200\tSong " << i << "\tArtist " << i << "\n";
    }
    ASSERT_EQ(t.host({"library", "import", manifest}).exit_code, 0);
    const std::string other = t.folder() + "/Other.xspf", big = t.folder() + "/Big.xspf";
    write_xspf(other, 0, 50);
    write_xspf(big, after_count, before_count);
    const std::vector<std::string> load_other = {"run", "Load XSPF Playlist...", other};
    const std::vector<std::string> load_big = {"run", "Load XSPF Playlist...", big};
    ASSERT_EQ(t.host(load_other).exit_code, 0);
    ASSERT_EQ(t.host(load_big).exit_code, 0);
    const auto other_items = t.playlist("Other"), before_items = t.playlist("Big");
    ASSERT_TRUE(other_items && before_items);
    ASSERT_EQ(other_items->size(), 50u);
    ASSERT_EQ(before_items->size(), before_count);

    profile_copy saved(t.profile());
    write_xspf(big, 0, after_count);
    // The fill follows the matching, the job's last step.
    const std::string last_step = "Matching Tracks...";
    const double tail_ms = run_ms(t, load_big, last_step);
    const auto complete = t.playlist("Big");
    ASSERT_TRUE(complete);
    ASSERT_EQ(complete->size(), after_count);

    std::mt19937 random(seed);
    std::map<std::string, int> outcomes;
    int mid_write = 0;
    int ended = 0;
    for (int k = 0; k < kills; ++k) {
        auto at = std::chrono::microseconds(
            std::uniform_int_distribution<long>(0, static_cast<long>(tail_ms * 1000))(random));
        SCOPED_TRACE("killed " + std::to_string(at.count() / 1000) + " ms after the matching");
        bool killed = kill_while_running(t, saved, load_big, at, last_step, ended);
        mid_write += killed;
        auto listed = t.host({"playlists"});
        ASSERT_EQ(listed.exit_code, 0) << listed.err;
        EXPECT_EQ(t.playlist("Other"), other_items);
        auto now = t.playlist("Big");
        ASSERT_TRUE(now);
        std::string what = *now == *before_items ? "as before"
                           : *now == *complete   ? "complete"
                                                 : "half filled, " + std::to_string(now->size());
        EXPECT_TRUE(what == "as before" || what == "complete") << what << " tracks";
        outcomes[what]++;
    }
    EXPECT_EQ(mid_write, kills) << "a load could not be killed before its end";
    std::printf("[ figures  ] XSPF load of %zu tracks over a playlist of %zu, killed %d times "
                "within %.0f ms after its matching began (seed %u; %d runs had ended first and "
                "were killed sooner): %s\n",
                after_count, before_count, kills, tail_ms, seed, ended, histogram(outcomes).c_str());
}

}  // namespace
}  // namespace mxd::reliability
