// The system runs short under the real mixdrift-host: no file descriptor left (a shell's
// `ulimit -n`), a full disk (a small tmpfs in a private mount namespace). The host says what
// happened, keeps every track and playlist, and exits 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/support/audio_fixtures.h"
#include "reliability/support/tour.h"

namespace mxd::reliability {
namespace {

namespace fs = std::filesystem;

// argv run with at most `limit` open files; the low descriptors a parent may have left open are
// closed first, so the limit means the same every time.
std::vector<std::string> with_file_limit(int limit, const std::vector<std::string>& argv) {
    std::vector<std::string> out = {"/bin/sh", "-c",
                                    "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n " +
                                        std::to_string(limit) + " && exec \"$@\"",
                                    "sh"};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

TEST(HostLimits, OutOfFileDescriptorsLosesNoTrackAndSaysSo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime needs file descriptors of its own (its type checks "
                    "fail without them); the release build runs this test";
#endif
    if (!test::have_audio_encoder()) GTEST_SKIP() << "ffmpeg is not installed: no audio files";
    tour t(tour_setup{.import_library = false});
    const fs::path music = t.music_folder();
    for (int i = 0; i < 5; ++i) test::make_audio_file("mp3", music / ("song" + std::to_string(i) + ".mp3"));
    ASSERT_EQ(t.host({"library", "scan", music.string()}).exit_code, 0);
    profile_query(t.profile(), "INSERT INTO playlists (position, name) VALUES (0, 'all'); "
                               "INSERT INTO playlist_items SELECT (SELECT id FROM playlists), id, id, 0 "
                               "FROM tracks;");
    const std::string counts_sql =
        "SELECT (SELECT count(*) FROM tracks) || ' ' || (SELECT count(*) FROM playlist_items)";
    ASSERT_EQ(profile_query(t.profile(), counts_sql), "5 5\n");

    // From a limit at which the profile cannot even be opened to ones at which everything
    // works: at every limit nothing is lost, and a failure says what ran out.
    e2e::run_options o;
    o.env = t.env();
    size_t scans_short = 0, imports_short = 0;
    for (int limit = 4; limit <= 12; ++limit) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        for (const auto& e : fs::directory_iterator(music))
            fs::last_write_time(e.path(), fs::last_write_time(e.path()) + std::chrono::seconds(5));
        auto scan = e2e::run_program(with_file_limit(limit, t.host_argv({"library", "scan", music.string()})), o);
        auto import = e2e::run_program(
            with_file_limit(limit, t.host_argv({"library", "import", std::string(MXD_SOURCE_DIR) +
                                                                        "/demo/library.tsv"})),
            o);
        for (const auto* r : {&scan, &import}) {
            EXPECT_TRUE(r->exit_code == 0 || r->exit_code == 1) << r->err;
            EXPECT_EQ(r->err.find("read-only"), std::string::npos) << r->err;
        }
        if (scan.exit_code != 0) {
            ++scans_short;
            EXPECT_NE(scan.err.find("Too many open files"), std::string::npos) << scan.err;
        }
        if (import.exit_code != 0) {
            ++imports_short;
            EXPECT_TRUE(import.err.find("Too many open files") != std::string::npos ||
                        import.err.find("(too many open files: the limit of open files was "
                                        "reached)") != std::string::npos)
                << import.err;
        }
        // A successful import added the demo's tracks: taken out again for the next limit.
        if (import.exit_code == 0)
            profile_query(t.profile(),
                          "DELETE FROM tracks WHERE path NOT LIKE '" + music.string() + "/%'");
        EXPECT_EQ(profile_query(t.profile(), counts_sql), "5 5\n");
    }
    EXPECT_GT(scans_short, 0u);
    EXPECT_GT(imports_short, 0u);
    std::printf("[ figures  ] limits 4 to 12: %zu scans and %zu imports ran short, none lost a track\n",
                scans_short, imports_short);
}

// Commands run inside `unshare -m` with a 2 MiB tmpfs over a folder of the tour; the script's
// output marks each step. Empty when no private mount namespace can be made here.
std::string in_small_disk(tour& t, const std::string& mount_point, const std::string& steps) {
    auto probe = e2e::run_program({"/usr/bin/unshare", "-m", "/bin/true"});
    if (probe.exit_code != 0) return "";
    e2e::run_options o;
    o.env = t.env();
    auto r = e2e::run_program({"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                               "mount -t tmpfs -o size=2m tmpfs '" + mount_point + "' && " + steps},
                              o);
    return r.out + r.err;
}

TEST(HostLimits, AFullDiskSaysSoAndKeepsWhatWasThere) {
    tour t;
    const fs::path disk = fs::path(t.folder()) / "small disk";
    fs::create_directories(disk);
    const std::string host = e2e::host_binary(), profile = (disk / "profile").string();
    auto run = [&](const std::string& args, const std::string& mark) {
        return "'" + host + "' --profile '" + profile + "' " + args + "; echo \"" + mark + "=$?\"; ";
    };
    const std::string output = in_small_disk(
        t, disk.string(),
        run("library import '" + std::string(MXD_SOURCE_DIR) + "/demo/library.tsv'", "import") +
            run("prefs --set 'Last.fm User=demo_user' --apply", "prefs") +
            run("run 'Last.fm Top Tracks/demo_user/Overall'", "first") +
            "head -c 4m /dev/zero > '" + (disk / "filler").string() + "' 2>/dev/null; " +
            run("run 'Last.fm Loved Tracks/demo_user'", "full") +
            run("playlists", "list"));
    if (output.empty()) GTEST_SKIP() << "no private mount namespace here (unshare -m failed)";
    EXPECT_NE(output.find("import=0"), std::string::npos) << output;
    EXPECT_NE(output.find("first=0"), std::string::npos) << output;
    // The job's playlist could not be written: said so, nothing half made, exit 1.
    EXPECT_NE(output.find("full=1"), std::string::npos) << output;
    EXPECT_NE(output.find("(the disk is full)"), std::string::npos) << output;
    EXPECT_EQ(output.find("cannot commit"), std::string::npos) << output;
    EXPECT_EQ(output.find("Loved Tracks\t"), std::string::npos) << output;
    EXPECT_NE(output.find("'demo_user' Top Tracks\t"), std::string::npos) << output;
    EXPECT_NE(output.find("list=0"), std::string::npos) << output;
}

}  // namespace
}  // namespace mxd::reliability
