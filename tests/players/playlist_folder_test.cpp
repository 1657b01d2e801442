// The synced playlist folder through the real host and module: every change of a playlist
// rewrites its file, a deleted playlist's file goes, and no file the profile did not write is
// ever replaced or removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_support/process.h"
#include "host/services/players/playlist_file_name.h"
#include "support/standin.h"

namespace mxd::e2e {
namespace {

namespace fs = std::filesystem;

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sorted, because a directory is listed in no fixed order and the tests compare whole lists.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, since an empty text is found at every position.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

class PlaylistFolder : public ::testing::Test {
protected:
    void SetUp() override {
        standin_ = std::make_unique<test::standin_process>(
            std::vector<std::string>{"--fixtures", std::string(MXD_SOURCE_DIR) + "/demo/fixtures"});
        options_.env["MIXDRIFT_ENDPOINT_BASE"] = standin_->base_url();
        options_.env["MIXDRIFT_API_KEY"] = "0123456789abcdef0123456789abcdef";
        sync_ = dir_.path() + "/sync";
        fs::create_directory(sync_);
        ASSERT_EQ(host({"library", "import", std::string(MXD_SOURCE_DIR) + "/demo/library.tsv"})
                      .exit_code, 0);
    }

    run_result host(std::vector<std::string> args) {
        // Every command uses the same profile, so a sync setting made by one is in force for the
        // next.
        args.insert(args.begin(), {host_binary(), "--profile", dir_.path() + "/p"});
        return run_program(args, options_);
    }

    std::unique_ptr<test::standin_process> standin_;
    temp_dir dir_;
    std::string sync_;
    run_options options_;
};

TEST_F(PlaylistFolder, FollowsEveryChangeAndLeavesOtherFilesAlone) {
    const std::string indie = "'indie' Top Tracks";
    // Someone else's file under the name the playlist would get.
    std::ofstream(sync_ + "/" + indie + ".m3u8") << "not ours\n";

    auto r = host({"playlists", "sync", sync_, "--relative-to", "/srv/music"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "0 playlists written to the folder '" + sync_ + "'\n");

    ASSERT_EQ(host({"run", "Last.fm Top Tracks/Custom Tags/indie"}).exit_code, 0);
    const std::string ours = sync_ + "/" + indie + " (2).m3u8";
    ASSERT_TRUE(fs::exists(ours));
    EXPECT_EQ(read_all(sync_ + "/" + indie + ".m3u8"), "not ours\n");
    // The export's text with the paths relative to the music root.
    std::string exported = dir_.path() + "/export.m3u8";
    ASSERT_EQ(host({"playlist", "export", indie, exported}).exit_code, 0);
    const std::string written = read_all(ours);
    // The export has absolute paths, so cutting the root from it must give the synced text. The
    // newline in the pattern limits the cut to the start of a line.
    EXPECT_EQ(written, replace_all(read_all(exported), "\n/srv/music/", "\n"));
    EXPECT_EQ(written.find("\n/"), std::string::npos);
    // A nearly empty file would pass the two checks above as well, so the number of lines is
    // checked too.
    EXPECT_GT(std::count(written.begin(), written.end(), '\n'), 10);

    // Made again: the same file, replaced.
    ASSERT_EQ(host({"run", "Last.fm Top Tracks/Custom Tags/indie"}).exit_code, 0);
    ASSERT_EQ(host({"run", "Last.fm Top Tracks/Custom Tags/folk"}).exit_code, 0);
    // A space sorts before a dot, so the name with " (2)" comes before the plain one.
    EXPECT_EQ(files_in(sync_), (std::vector<std::string>{
                                   "'folk' Top Tracks.m3u8", indie + " (2).m3u8", indie + ".m3u8"}));
    // The export made before the second run still serves as the expected text, since the same feed
    // gives the same tracks.
    EXPECT_EQ(read_all(ours), replace_all(read_all(exported), "\n/srv/music/", "\n"));

    // Paths outside the root stay absolute and are counted.
    r = host({"playlists", "sync", sync_, "--relative-to", "/srv/music/Velvet Static",
              "--format", "m3u"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("tracks lie outside '/srv/music/Velvet Static' and are written with "
                         "absolute paths"),
              std::string::npos)
        << r.err;
    // Another format: the files get the new extension, the old ones (ours) go.
    EXPECT_EQ(files_in(sync_), (std::vector<std::string>{"'folk' Top Tracks.m3u", indie + ".m3u",
                                                         indie + ".m3u8"}));
    // The other file has the extension m3u8, so the plain name is free with m3u and the " (2)" is
    // gone. The text is kept to compare it after the rename.
    std::string text = read_all(sync_ + "/" + indie + ".m3u");
    // With the narrower root, tracks from other folders under /srv/music keep their full path.
    EXPECT_NE(text.find("\n/srv/music/"), std::string::npos);

    // Renamed: the file follows, with the same text, and "/" made safe.
    ASSERT_EQ(host({"playlist", "rename", indie, "Indie/Now"}).exit_code, 0);
    EXPECT_EQ(files_in(sync_), (std::vector<std::string>{"'folk' Top Tracks.m3u", indie + ".m3u8",
                                                         "Indie_Now.m3u"}));
    EXPECT_EQ(read_all(sync_ + "/Indie_Now.m3u"), text);
    // The new name differs from the folk playlist's only in case and must be refused. The deletion
    // below still finds "Indie/Now", so the failed rename left the name alone.
    EXPECT_EQ(host({"playlist", "rename", "indie/now", "'FOLK' Top Tracks"}).exit_code, 1);

    // Deleted: its file goes, the other file stays.
    ASSERT_EQ(host({"playlist", "delete", "Indie/Now"}).exit_code, 0);
    EXPECT_EQ(files_in(sync_),
              (std::vector<std::string>{"'folk' Top Tracks.m3u", indie + ".m3u8"}));

    // Off: the files stay, changes are no longer written.
    ASSERT_EQ(host({"playlists", "sync", "--off"}).exit_code, 0);
    // Earlier this job wrote a file, so no new file in the folder means that syncing is off.
    ASSERT_EQ(host({"run", "Last.fm Top Tracks/Custom Tags/indie"}).exit_code, 0);
    EXPECT_EQ(files_in(sync_),
              (std::vector<std::string>{"'folk' Top Tracks.m3u", indie + ".m3u8"}));
}

TEST_F(PlaylistFolder, BadRequestsChangeNothing) {
    std::ofstream(dir_.path() + "/a-file") << "x";
    // The arguments follow "playlists" on the command line; line is a part of the error text, not
    // all of it.
    struct bad {
        std::vector<std::string> args;
        int code;
        std::string line;
    };
    // Code 2 stands for options that are wrong in themselves, code 1 for a request that reads well
    // but cannot be met. The last case comes after all the others on the same profile, so it also
    // shows that none of them turned syncing on.
    const bad cases[] = {
        {{"sync", dir_.path() + "/missing"}, 1, "is not a folder"},
        {{"sync", dir_.path() + "/a-file"}, 1, "is not a folder"},
        {{"sync", sync_, "--format", "pls"}, 2, "--format is m3u or m3u8, not 'pls'"},
        {{"sync", sync_, "--relative-to", "music"}, 1, "'music' is not an absolute path"},
        {{"sync", sync_, "--mpd"}, 2, "--mpd takes an address"},
        {{"sync", "--off", sync_}, 2, "--off takes nothing else"},
        {{"sync"}, 1, "the playlists are not synced anywhere"},
    };
    for (const bad& b : cases) {
        std::vector<std::string> args = {"playlists"};
        args.insert(args.end(), b.args.begin(), b.args.end());
        auto r = host(args);
        SCOPED_TRACE(b.line);
        EXPECT_EQ(r.exit_code, b.code);
        EXPECT_NE(r.err.find(b.line), std::string::npos) << r.err;
    }
    // If a refused request had stored the folder after all, this run would put a file into it.
    ASSERT_EQ(host({"run", "Last.fm Top Tracks/Custom Tags/indie"}).exit_code, 0);
    EXPECT_TRUE(files_in(sync_).empty());
}

TEST(PlaylistFileName, SafeForEveryFileSystemButQuotesKept) {
    struct name_case {
        std::string name, file;
    };
    // A slash, a control character and a leading dot each become "_", so ".." turns into "_." and
    // an empty name into "_". The length of 5 is given because a plain literal would end at its
    // NUL.
    const name_case cases[] = {
        {"lfm: 'alice' Top Tracks", "lfm: 'alice' Top Tracks"},
        {"AC/DC \"Live\"", "AC_DC \"Live\""},
        {".hidden", "_hidden"},
        {"..", "_."},
        {"", "_"},
        {std::string("a\0b\nc", 5), "a_b_c"},
        {"Zoë Kraft", "Zoë Kraft"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::safe_playlist_name(c.name, 240), c.file) << c.name;
    // Cut on a character boundary: "ë" is two bytes and does not fit in three.
    EXPECT_EQ(host::safe_playlist_name("Zoë", 3), "Zo");
    // The first use of a name gets no number, so the second file is the one with " (2)".
    EXPECT_EQ(host::numbered_name("Mix", 1), "Mix");
    EXPECT_EQ(host::numbered_name("Mix", 3), "Mix (3)");
}

}  // namespace
}  // namespace mxd::e2e
