// Several mixdrift-host processes on one profile, as a terminal, cron and a key binding run them.
// Each case holds the first process's download at the stand-in (a "hold" fault) until the
// second has done its work, so the interleaving is the same every time; then the profile is
// checked by content and by SQLite's own integrity check.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/support/audio_fixtures.h"
#include "reliability/support/tour.h"

namespace mxd::reliability {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> top_tracks = {"run", "Last.fm Top Tracks/demo_user/Overall"};

void expect_sound(const tour& t) {
    EXPECT_EQ(profile_query(t.profile(), "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(profile_query(t.profile(), "PRAGMA foreign_key_check"), "");
}

exit_status wait_ok(child_process& p) {
    auto status = p.wait(60s);
    if (!status) throw std::runtime_error("still running after 60 s: " + p.err());
    return *status;
}

// The playlists' names, one per line, in order.
std::string playlist_names(tour& t) {
    return profile_query(t.profile(), "SELECT name FROM playlists ORDER BY position");
}

std::vector<std::string> playlist_or_none(tour& t, const std::string& name) {
    return t.playlist(name).value_or(std::vector<std::string>{"(no such playlist)"});
}

// A starts a job and is held at its download; B runs to its end; then A goes on.
struct held_job {
    std::unique_ptr<child_process> a;
    held_job(tour& t, const std::string& method, const std::vector<std::string>& command) {
        if (!t.standin().fault("kind=hold&count=1&method=" + method))
            throw std::runtime_error("the stand-in refused the fault");
        t.standin().clear_log();
        a = t.start_host(command);
        if (!t.wait_for_request(method))
            throw std::runtime_error(method + " was never requested: " + a->err());
    }
    exit_status finish(tour& t) {
        if (!t.standin().release()) throw std::runtime_error("the stand-in did not release");
        return wait_ok(*a);
    }
};

TEST(ConcurrentProcesses, SettingsAppliedMeanwhileAreNotRevertedByAnotherProcess) {
    tour t;
    const std::string settings_sql = "SELECT guid, hex(value) FROM setting_values ORDER BY guid";
    held_job job(t, "user.getTopTracks", top_tracks);
    auto b = t.host({"prefs", "--set", "Last.fm User=alice", "--set", "Tracks Feed Limit=77",
                     "--password-stdin", "--apply"},
                    "another password\n");
    ASSERT_EQ(b.exit_code, 0) << b.err;
    const std::string after_b = profile_query(t.profile(), settings_sql);
    auto a = job.finish(t);
    EXPECT_TRUE(a.exited && a.code == 0) << a.text() << job.a->err();
    // A ran with demo_user's settings and changed none: B's user, digest and limit stay.
    // (Compared without printing: the rows hold the password digest.)
    EXPECT_TRUE(profile_query(t.profile(), settings_sql) == after_b) << "settings reverted";
    auto shown = t.host({"settings"});
    EXPECT_NE(shown.out.find("cfg_lastfm_user: 'alice'"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("cfg_tracks_feed_limit: 77"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("cfg_lastfm_password_length: 16"), std::string::npos) << shown.out;
    expect_sound(t);
}

TEST(ConcurrentProcesses, AJobFillsItsOwnPlaylistWhenAnotherTookTheIdOfTheDeletedOne) {
    tour t;
    const std::vector<std::string> loved = {"run", "Last.fm Loved Tracks/demo_user"};
    const std::vector<std::string> folk = {"run", "Last.fm Top Tracks/Custom Tags/folk"};
    // What each job gives when it runs alone.
    ASSERT_EQ(t.host(folk).exit_code, 0);
    const auto folk_alone = playlist_or_none(t, "'folk' Top Tracks");
    ASSERT_EQ(t.host({"playlist", "delete", "'folk' Top Tracks"}).exit_code, 0);
    ASSERT_EQ(t.host(loved).exit_code, 0);
    const auto loved_alone = playlist_or_none(t, "'demo_user' Loved Tracks");
    ASSERT_FALSE(loved_alone.empty());
    ASSERT_NE(loved_alone, folk_alone);

    // A runs the loved tracks again; meanwhile its playlist is deleted and the folk job makes
    // a playlist of its own.
    held_job job(t, "user.getLovedTracks", loved);
    ASSERT_EQ(t.host({"playlist", "delete", "'demo_user' Loved Tracks"}).exit_code, 0);
    ASSERT_EQ(t.host(folk).exit_code, 0);
    auto a = job.finish(t);
    EXPECT_TRUE(a.exited && a.code == 0) << a.text() << job.a->err();
    EXPECT_EQ(playlist_or_none(t, "'folk' Top Tracks"), folk_alone);
    EXPECT_EQ(playlist_or_none(t, "'demo_user' Loved Tracks"), loved_alone);
    EXPECT_EQ(playlist_names(t), "'folk' Top Tracks\n'demo_user' Loved Tracks\n");
    expect_sound(t);
}

TEST(ConcurrentProcesses, FourRunsOfOneCommandMakeOnePlaylist) {
    tour t;
    const std::string name = "'demo_user' Top Tracks";
    ASSERT_EQ(t.host(top_tracks).exit_code, 0);
    const auto alone = playlist_or_none(t, name);
    ASSERT_FALSE(alone.empty());
    ASSERT_EQ(t.host({"playlist", "delete", name}).exit_code, 0);

    // All four have read the playlists (there is none of that name) before any fills one.
    ASSERT_TRUE(t.standin().fault("kind=hold&count=4&method=user.getTopTracks"));
    t.standin().clear_log();
    std::vector<std::unique_ptr<child_process>> runs;
    for (int i = 0; i < 4; ++i) runs.push_back(t.start_host(top_tracks));
    ASSERT_TRUE(t.wait_for_request("user.getTopTracks", 4));
    ASSERT_TRUE(t.standin().release());
    for (auto& r : runs) {
        auto status = wait_ok(*r);
        EXPECT_TRUE(status.exited && status.code == 0) << status.text() << r->err();
    }
    EXPECT_EQ(playlist_names(t), name + "\n");
    EXPECT_EQ(playlist_or_none(t, name), alone);
    expect_sound(t);
}

namespace fs = std::filesystem;

// A tagged one-second mp3.
void put_song(const fs::path& file, const std::string& artist, const std::string& title) {
    test::make_audio_file("mp3", file);
    test::write_tags(file, {{"artist", artist}, {"title", title}});
}

TEST(ConcurrentProcesses, AJobNeverInsertsASongThatAScanAddedInPlaceOfItsTrack) {
    if (!test::have_audio_encoder()) GTEST_SKIP() << "ffmpeg is not installed: no audio files";
    tour t(tour_setup{.import_library = false});
    const fs::path music = t.music_folder();
    // Two of demo_user's top tracks, the second added last (the highest id).
    put_song(music / "quiet.mp3", "The Quiet Engines", "QUIET LETTERS");
    ASSERT_EQ(t.host({"library", "scan", music.string()}).exit_code, 0);
    put_song(music / "burning.mp3", "Midnight Orchard", "Burning Winter");
    ASSERT_EQ(t.host({"library", "scan", music.string()}).exit_code, 0);

    // The job's library snapshot holds both; meanwhile a scan removes the second and adds an
    // unrelated song.
    held_job job(t, "user.getTopTracks", top_tracks);
    fs::remove(music / "burning.mp3");
    put_song(music / "other.mp3", "Nobody Known", "Unrelated Song");
    auto scan = t.host({"library", "scan", music.string()});
    ASSERT_EQ(scan.exit_code, 0) << scan.err;
    EXPECT_NE(scan.out.find("1 added, 0 updated, 1 removed"), std::string::npos) << scan.out;
    auto a = job.finish(t);
    EXPECT_TRUE(a.exited && a.code == 0) << a.text() << job.a->err();
    EXPECT_EQ(playlist_or_none(t, "'demo_user' Top Tracks"),
              std::vector<std::string>{(music / "quiet.mp3").string()});
    EXPECT_NE(job.a->err().find("1 of 2 tracks left out of the playlist '\'demo_user\' Top "
                                "Tracks': they were removed from the library meanwhile"),
              std::string::npos)
        << job.a->err();
    expect_sound(t);
}

TEST(ConcurrentProcesses, AScanAndAnImportAtOnceKeepBoth) {
    if (!test::have_audio_encoder()) GTEST_SKIP() << "ffmpeg is not installed: no audio files";
    tour t(tour_setup{.import_library = false});
    const fs::path music = t.music_folder();
    for (int i = 0; i < 8; ++i)
        put_song(music / ("song" + std::to_string(i) + ".mp3"), "Scanned", "Song " + std::to_string(i));
    // Either may write first: both orders must give the same library.
    auto scan = t.start_host({"library", "scan", music.string()});
    auto import = t.start_host({"library", "import", std::string(MXD_SOURCE_DIR) + "/demo/library.tsv"});
    auto s = wait_ok(*scan), i = wait_ok(*import);
    EXPECT_TRUE(s.exited && s.code == 0) << s.text() << scan->err();
    EXPECT_TRUE(i.exited && i.code == 0) << i.text() << import->err();
    EXPECT_EQ(profile_query(t.profile(), "SELECT count(*) FROM tracks WHERE path LIKE '" +
                                             music.string() + "/%'"),
              "8\n");
    EXPECT_EQ(profile_query(t.profile(), "SELECT count(*) FROM tracks"), "320\n");
    expect_sound(t);
}

// Another program holds the profile's write lock: each command waits (here 1 s, by default 10 s),
// then says who holds it and exits 1 with nothing of its work done.
TEST(ConcurrentProcesses, ALockedProfileIsWaitedForThenRefusedClearly) {
    tour t;
    ASSERT_EQ(t.host(top_tracks).exit_code, 0);
    const std::string db = t.profile() + "/profile.sqlite";
    child_process holder({"/usr/bin/sqlite3", db, "BEGIN IMMEDIATE",
                          ".shell echo holding >&2; exec sleep 600"});
    ASSERT_TRUE(holder.wait_for_stderr("holding", 20s)) << holder.err();
    const std::string before = profile_dump(t.profile());
    const std::string holder_text = "another program (sqlite3, process " +
                                    std::to_string(holder.pid()) + ") holds a lock on this profile";
    const std::vector<std::vector<std::string>> commands = {
        {"library", "import", std::string(MXD_SOURCE_DIR) + "/demo/library.tsv"},
        {"playlist", "delete", "'demo_user' Top Tracks"},
        {"run", "Last.fm Loved Tracks/demo_user"},
        {"prefs", "--set", "Tracks Feed Limit=33", "--apply"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0] + " " + command[1]);
        std::vector<std::string> args = {"--lock-wait", "1"};
        args.insert(args.end(), command.begin(), command.end());
        auto r = t.host(args);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find("database is locked (" + holder_text), std::string::npos) << r.err;
        EXPECT_TRUE(profile_dump(t.profile()) == before) << "the profile changed";
    }
}

}  // namespace
}  // namespace mxd::reliability
