// The files the host writes for a person (a saved XSPF, an exported M3U8) and the files it reads
// (a manifest, an XSPF to load), through the real mixdrift-host: a replaced file keeps what it
// is (its mode, a link, a FIFO), leftovers of killed saves never block a save, a failed save
// exits 1, and nothing waits forever on a file that never ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "reliability/support/tour.h"

namespace mxd::reliability {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string playlist_name = "'demo_user' Top Tracks";

struct writer {
    const char* what;
    std::function<std::vector<std::string>(const std::string& path)> command;
    const char* first_line;
};

const std::vector<writer> writers = {
    {"XSPF save",
     [](const std::string& p) { return std::vector<std::string>{"run", "Save To XSPF Playlist...", p}; },
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
    {"M3U8 export",
     [](const std::string& p) { return std::vector<std::string>{"playlist", "export", playlist_name, p}; },
     "#EXTM3U"},
};

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string first_line(const fs::path& p) { return read_all(p).substr(0, read_all(p).find('\n')); }

mode_t mode_of(const fs::path& p) {
    struct stat st{};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode : 0;
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// The tour with demo_user's top tracks as the active playlist.
class FileWrites : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(t_.host({"run", "Last.fm Top Tracks/demo_user/Overall"}).exit_code, 0); }
    fs::path dir(const std::string& name) {
        fs::path d = fs::path(t_.folder()) / name;
        fs::create_directories(d);
        return d;
    }
    tour t_;
};

TEST_F(FileWrites, AReplacedTargetKeepsItsModeItsLinkAndItsKind) {
    for (const auto& w : writers) {
        SCOPED_TRACE(w.what);
        const fs::path here = dir(std::string(w.what) + " here"), there = dir(std::string(w.what) + " there");

        // A private file stays private.
        const fs::path secret = here / "private.list";
        std::ofstream(secret) << "old\n";
        fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
        auto r = t_.host(w.command(secret.string()));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(first_line(secret), w.first_line);
        EXPECT_EQ(mode_of(secret), S_IFREG | 0600);

        // A link stays a link; its target, in another folder, gets the text and keeps its mode.
        const fs::path target = there / "real.list", link = here / "link.list";
        std::ofstream(target) << "old\n";
        fs::permissions(target, fs::perms(0640));
        fs::create_symlink(target, link);
        r = t_.host(w.command(link.string()));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), target);
        EXPECT_EQ(first_line(target), w.first_line);
        EXPECT_EQ(mode_of(target), S_IFREG | 0640);

        // A FIFO or a folder is refused and left as it is.
        const fs::path fifo = here / "fifo.list", folder = here / "folder.list";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        fs::create_directory(folder);
        for (const fs::path& p : {fifo, folder}) {
            const mode_t before = mode_of(p);
            r = t_.host(w.command(p.string()), "", 20s);
            EXPECT_EQ(r.exit_code, 1) << p << r.err;
            EXPECT_NE(r.err.find("'" + p.string() + "': it is not a regular file"), std::string::npos)
                << r.err;
            EXPECT_EQ(mode_of(p), before) << p;
        }
        // Nothing else was left in either folder.
        EXPECT_EQ(names_in(here), (std::set<std::string>{"private.list", "link.list", "fifo.list",
                                                         "folder.list"}));
        EXPECT_EQ(names_in(there), std::set<std::string>{"real.list"});
    }
}

// Leftovers of saves killed midway: under the old names (NAME.saving-0 to -20) and the new
// pattern. None blocks a save; those older than a day are removed, a fresh one may belong to a
// save running now and stays.
TEST_F(FileWrites, LeftoversOfKilledSavesNeverBlockASave) {
    for (const auto& w : writers) {
        SCOPED_TRACE(w.what);
        const fs::path here = dir(w.what);
        const std::string name = "mix.list";
        std::set<std::string> stale, fresh = {name, "." + name + ".mixdrift-save-Fresh1", "other.saving-1"};
        for (int i = 0; i <= 20; ++i) stale.insert(name + ".saving-" + std::to_string(i));
        stale.insert("." + name + ".mixdrift-save-Stale1");
        const struct timeval two_days_ago[2] = {{::time(nullptr) - 2 * 86400, 0},
                                                {::time(nullptr) - 2 * 86400, 0}};
        for (const auto& n : stale) {
            std::ofstream(here / n) << "half a playlist";
            ASSERT_EQ(::utimes((here / n).c_str(), two_days_ago), 0);
        }
        for (const auto& n : fresh) std::ofstream(here / n) << "half a playlist";
        auto r = t_.host(w.command((here / name).string()));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(first_line(here / name), w.first_line);
        EXPECT_EQ(names_in(here), fresh);
    }
}

TEST_F(FileWrites, AFailedSaveExitsOne) {
    const std::string missing = t_.folder() + "/no such folder/mix.xspf";
    auto r = t_.host({"run", "Save To XSPF Playlist...", missing});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("foo_mixdrift: failed to save '" + missing + "': "), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(FileWrites, AnM3u8LeavesOutAPathWithALineBreakAndExitsOne) {
    const std::string odd = "/srv/music/new\nline.mp3";
    const std::string sql =
        "INSERT INTO tracks (path, size, mtime_ns, length) VALUES ('/srv/music/new' || char(10) || "
        "'line.mp3', 1, 0, 1); "
        "INSERT INTO playlist_items SELECT p.id, 100000, t.id, 1 FROM playlists p, tracks t "
        "WHERE p.name = '" + std::string("''demo_user'' Top Tracks") + "' AND t.path LIKE '%line.mp3';";
    profile_query(t_.profile(), sql);
    const auto tracks = t_.playlist(playlist_name);
    ASSERT_TRUE(tracks);
    const fs::path out = fs::path(t_.folder()) / "mix.m3u8";
    auto r = t_.host({"playlist", "export", playlist_name, out.string()});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("line.mp3' left out: a path with a line break cannot be written in M3U"),
              std::string::npos)
        << r.err;
    const std::string text = read_all(out);
    EXPECT_EQ(text.find("line.mp3"), std::string::npos) << text;
    // The header, then two lines for every other track.
    EXPECT_EQ(e2e::lines_of(text).size(), 1 + 2 * (tracks->size() - 1));
}

// Reads that never end or never start: refused up front, with the file and line named.
TEST_F(FileWrites, FilesThatNeverEndAreRefusedAtOnce) {
    const fs::path fifo = fs::path(t_.folder()) / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path long_line = fs::path(t_.folder()) / "long.tsv";
    std::ofstream(long_line) << "path\tsize\tlength\n/m/" << std::string(70 * 1024, 'x') << "\t1\t1\n";
    struct refused {
        std::vector<std::string> command;
        std::string message;
    };
    const refused cases[] = {
        {{"library", "import", "/dev/zero"}, "/dev/zero: not a regular file"},
        {{"library", "import", fifo.string()}, fifo.string() + ": not a regular file"},
        {{"library", "import", long_line.string()}, long_line.string() + ":2: the line is longer than 64 KiB"},
        {{"run", "Load XSPF Playlist...", fifo.string()}, "'" + fifo.string() + "': not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command[0] + " " + c.command.back());
        auto r = t_.host(c.command, "", 20s);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(profile_query(t_.profile(), "SELECT count(*) FROM tracks WHERE path LIKE '/m/%'"), "0\n");
}

}  // namespace
}  // namespace mxd::reliability
