// MPD as the player, against a real MPD started on 127.0.0.1 with a music folder of real audio
// files: the library imported from MPD's database, playlists as MPD stored playlists and as
// files MPD loads, the song MPD plays as the selection, the queue, and MPD gone or refusing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e_support/process.h"
#include "host/support/audio_fixtures.h"
#include "players/support/mpd_server.h"
#include "reliability/support/child_process.h"
#include "support/standin.h"

namespace mxd::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* signing_key = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
constexpr const char* signing_secret = "0fabf4db4fc9e28984e52b5d08b5f9df";
constexpr const char* digest = "5eb65d433a752f20d1da4eb86c784c8a";  // md5hex("secret")

struct song {
    std::string file;  // under the music folder
    std::string type;
    // When empty, the file stays as it was encoded and write_tags is not called.
    test::tag_list tags;
};

// Tests pick these by index and count them: 0 and 1 are the two songs of the grunge feed, 2 is the
// untagged one that gets deleted, 3 is the one song of the classic rock feed. A change of order or
// number changes what the tests expect.
const std::vector<song> songs = {
    {"Nirvana/Nevermind/05 Lithium.flac", "flac",
     {{"artist", "Nirvana"}, {"title", "Lithium"}, {"album", "Nevermind"}, {"date", "1991"},
      {"tracknumber", "5"}, {"genre", "Grunge"}}},
    {"Nirvana/Nevermind/03 Come As You Are.ogg", "ogg",
     {{"artist", "Nirvana"}, {"title", "Come As You Are"}, {"album", "Nevermind"},
      {"tracknumber", "3"}}},
    {"Zoë Kraft/Paper Orbit.wav", "wav", {}},
    {"Fleetwood Mac/Rumours/Dreams.flac", "flac",
     {{"artist", "Fleetwood Mac"}, {"title", "Dreams"}, {"albumartist", "Fleetwood Mac"},
      {"discnumber", "1"}}},
};

// Builds a top tracks answer, ranked from 1 in the order given. Artist and title go into the XML
// as they are, so they must not contain "&" or "<".
std::string top_tracks(const std::vector<std::pair<std::string, std::string>>& tracks) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\"><toptracks>";
    int rank = 0;
    for (const auto& [artist, title] : tracks)
        xml += "<track rank=\"" + std::to_string(++rank) + "\"><name>" + title +
               "</name><artist><name>" + artist + "</name></artist></track>";
    return xml + "</toptracks></lfm>";
}

class MpdPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here returns from SetUp and keeps the test body from running, so no test meets a
        // null mpd_ or standin_.
        if (!test::have_mpd()) GTEST_SKIP() << "mpd or mpc is not installed (scripts/setup)";
        if (!test::have_audio_encoder()) GTEST_SKIP() << "ffmpeg is not installed (scripts/setup)";
        music_ = dir_.path() + "/mpd/music";
        for (const auto& s : songs) {
            fs::create_directories(fs::path(music_ + "/" + s.file).parent_path());
            test::make_audio_file(s.type, music_ + "/" + s.file);
            if (!s.tags.empty()) test::write_tags(music_ + "/" + s.file, s.tags);
        }
        mpd_ = std::make_unique<test::mpd_server>(dir_.path() + "/mpd");

        // The third track matches no song in the music folder, so a playlist made from this feed
        // has two entries, not three.
        files_.add_fixture("tag.getTopTracks", "grunge",
                           top_tracks({{"Nirvana", "Lithium"}, {"Nirvana", "Come As You Are"},
                                       {"Nobody", "Not Here"}}));
        files_.add_fixture("tag.getTopTracks", "classic rock", top_tracks({{"Fleetwood Mac", "Dreams"}}));
        std::string keys = files_.write_file("keys", std::string(signing_key) + " " + signing_secret + "\n");
        std::string users = files_.write_file("users", std::string("alice ") + digest + "\n");
        standin_ = std::make_unique<test::standin_process>(std::vector<std::string>{
            "--fixtures", files_.fixtures_dir(), "--signing-keys-file", keys, "--users-file", users});
        options_.env["MIXDRIFT_ENDPOINT_BASE"] = standin_->base_url();
        options_.env["MIXDRIFT_API_KEY"] = "0123456789abcdef0123456789abcdef";
        options_.env["MIXDRIFT_SIGNING_API_KEY"] = signing_key;
        options_.env["MIXDRIFT_SIGNING_SECRET"] = signing_secret;
        // Only what a test names: never an MPD of the machine.
        options_.unset_env = {"MPD_HOST", "MPD_PORT"};
    }

    run_result host(std::vector<std::string> args, const std::string& profile = "p",
                    const std::string& stdin_text = "") {
        args.insert(args.begin(), {host_binary(), "--profile", dir_.path() + "/" + profile});
        // Works on a copy, so the text for stdin does not reach the next command.
        run_options o = options_;
        o.stdin_text = stdin_text;
        return run_program(args, o);
    }

    // MPD names songs relative to its music folder; the music root is passed along so that they
    // can be tied to files on disk.
    run_result import_from_mpd(const std::string& profile = "p") {
        return host({"library", "import", "--mpd", mpd_->address(), "--music-root", music_}, profile);
    }

    // Every stored track with its tags, as the profile holds them.
    std::string library_dump(const std::string& profile) {
        // Ordering down to value_index makes two dumps comparable as text, and rounding keeps tiny
        // differences in length out. The join gives one row per tag value, so a track without any
        // row in track_tags does not appear.
        auto r = run_program({"/usr/bin/sqlite3", dir_.path() + "/" + profile + "/profile.sqlite",
                              "SELECT path, round(length, 2), field, value FROM tracks JOIN "
                              "track_tags ON track_id = id ORDER BY path, field, value_index"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out;
    }

    test::standin_files files_;
    std::unique_ptr<test::standin_process> standin_;
    temp_dir dir_;
    std::string music_;
    std::unique_ptr<test::mpd_server> mpd_;
    run_options options_;
};

TEST_F(MpdPlayer, ImportEqualsTheScanAndFollowsMpd) {
    auto imported = import_from_mpd();
    ASSERT_EQ(imported.exit_code, 0) << imported.err;
    EXPECT_EQ(imported.out, "4 added, 0 updated, 0 removed, 0 unchanged\n");
    auto scanned = host({"library", "scan", music_}, "scanned");
    ASSERT_EQ(scanned.exit_code, 0) << scanned.err;
    // One profile was filled through MPD and the other by reading the files, so equal dumps mean
    // that both ways store the same paths, lengths and tags.
    EXPECT_EQ(library_dump("p"), library_dump("scanned"));
    // Two empty dumps would be equal as well; this row shows that tags were stored. sqlite3
    // separates columns with "|", so it matches a field and its whole value.
    EXPECT_NE(library_dump("p").find("|tracknumber|5\n"), std::string::npos);
    EXPECT_EQ(host({"library", "list"}).out, host({"library", "list"}, "scanned").out);

    // A song gone from MPD goes from the library; the rest is left as it is.
    fs::remove(music_ + "/" + songs[2].file);
    // The import reads MPD's database, which lists the deleted file until MPD has looked at its
    // folder again.
    mpd_->update();
    imported = import_from_mpd();
    EXPECT_EQ(imported.out, "0 added, 0 updated, 1 removed, 3 unchanged\n");
    EXPECT_EQ(lines_of(host({"library", "list"}).out).size(), 3u);
}

TEST_F(MpdPlayer, PlaylistsAppearInMpdAndInItsPlaylistFolder) {
    ASSERT_EQ(import_from_mpd().exit_code, 0);
    // A stored playlist of the user's own under the name the job's playlist will get.
    const std::string grunge = "'grunge' Top Tracks";
    // mpc saves whatever is in the queue, so the song is queued, saved and cleared again. The
    // clearing also matters for the --queue check below, which expects nothing but the new tracks.
    ASSERT_EQ(mpd_->mpc({"add", songs[3].file}).exit_code, 0);
    ASSERT_EQ(mpd_->mpc({"save", grunge}).exit_code, 0);
    ASSERT_EQ(mpd_->mpc({"clear"}).exit_code, 0);

    auto r = host({"playlists", "sync", "--mpd", mpd_->address()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = host({"run", "Last.fm Top Tracks/Custom Tags/grunge", "--queue"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The feed's order, without the track that has no file.
    const std::vector<std::string> grunge_files = {songs[0].file, songs[1].file};
    // The plain name is taken by the user's playlist, so the host's one gets " (2)", and the
    // user's must still hold its single song.
    EXPECT_EQ(lines_of(mpd_->mpc({"-f", "%file%", "playlist", grunge + " (2)"}).out), grunge_files);
    EXPECT_EQ(lines_of(mpd_->mpc({"-f", "%file%", "playlist", grunge}).out),
              std::vector<std::string>{songs[3].file});
    // --queue: the playlist's tracks were appended to MPD's queue.
    EXPECT_EQ(lines_of(mpd_->mpc({"-f", "%file%", "playlist"}).out), grunge_files);

    // Made again with the same tracks: the same stored playlist, not a second copy.
    ASSERT_EQ(host({"run", "Last.fm Top Tracks/Custom Tags/grunge"}).exit_code, 0);
    EXPECT_EQ(lines_of(mpd_->mpc({"-f", "%file%", "playlist", grunge + " (2)"}).out), grunge_files);
    // The profile knows the playlist by its plain name; the number belongs to the copy in MPD.
    // Deleting must therefore remove "(2)" there and leave the user's playlist of that very name.
    ASSERT_EQ(host({"playlist", "delete", grunge}).exit_code, 0);
    EXPECT_EQ(lines_of(mpd_->mpc({"lsplaylists"}).out), std::vector<std::string>{grunge});

    // The file-based way: M3U files in MPD's playlist folder, paths relative to its music.
    ASSERT_EQ(host({"playlists", "sync", "--mpd", "--off"}).exit_code, 0);
    r = host({"playlists", "sync", mpd_->playlist_dir(), "--relative-to", music_, "--format", "m3u"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = host({"run", "Last.fm Top Tracks/Custom Tags/classic rock"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(fs::exists(mpd_->playlist_dir() + "/'classic rock' Top Tracks.m3u"));
    ASSERT_EQ(mpd_->mpc({"clear"}).exit_code, 0);
    // Loading through MPD shows that it finds the file by name and resolves the relative path in
    // it. The queue was cleared just before, so it holds only what was loaded.
    r = mpd_->mpc({"load", "'classic rock' Top Tracks"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines_of(mpd_->mpc({"-f", "%file%", "playlist"}).out),
              std::vector<std::string>{songs[3].file});
}

TEST_F(MpdPlayer, ARefreshOutlastingItsConnectionConnectsAgain) {
    // The feed names one track, which is songs[3], so the second playlist has exactly one entry to
    // look for.
    files_.add_fixture("track.getSimilar", "Nirvana - Lithium",
                       "<lfm status=\"ok\"><similartracks><track><name>Dreams</name><match>1</match>"
                       "<artist><name>Fleetwood Mac</name></artist></track></similartracks></lfm>");
    ASSERT_EQ(import_from_mpd().exit_code, 0);
    ASSERT_EQ(host({"playlists", "sync", "--mpd", mpd_->address()}).exit_code, 0);
    ASSERT_EQ(host({"run", "Last.fm Top Tracks/Custom Tags/grunge"}).exit_code, 0);
    auto r = host({"context", "Last.fm Similar Tracks", "--select", music_ + "/" + songs[0].file});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string similar = "'Lithium' By 'Nirvana' Level 0 Similar Tracks";
    // The playlist is now gone from MPD but still in the profile. Finding it there at the end can
    // only mean that the refresh wrote it after the restart, not that an older copy survived.
    ASSERT_EQ(mpd_->mpc({"rm", similar}).exit_code, 0);

    // The refresh writes the first playlist, then waits at the second one's download while MPD
    // goes away and comes back, as when it closes a connection left idle for too long.
    ASSERT_TRUE(standin_->fault("kind=hold&count=1&method=track.getSimilar"));
    // Started as a child that runs beside the test, because host() returns only when the command
    // has ended and MPD has to be restarted in the middle of it.
    reliability::child_process refresh({host_binary(), "--profile", dir_.path() + "/p", "refresh"},
                                       options_.env);
    // The message marks the point where the held download begins. Without this wait MPD could
    // restart before the refresh had connected, and no connection would be lost.
    ASSERT_TRUE(refresh.wait_for_stderr("Downloading Last.fm Similar Tracks feed",
                                        std::chrono::seconds(60)))
        << refresh.err();
    mpd_->restart();
    // Released only once MPD is back, so the next write meets a lost connection but a server that
    // answers again.
    ASSERT_TRUE(standin_->release());
    auto ended = refresh.wait(std::chrono::seconds(60));
    // The result is empty when the time runs out, so it must be checked before it is used below.
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->exited && ended->code == 0) << ended->text() << refresh.err();
    EXPECT_EQ(lines_of(mpd_->mpc({"-f", "%file%", "playlist", similar}).out),
              std::vector<std::string>{songs[3].file});
}

TEST_F(MpdPlayer, TheSongMpdPlaysIsTheSelection) {
    ASSERT_EQ(import_from_mpd().exit_code, 0);
    ASSERT_EQ(host({"prefs", "--set", "Last.fm User=alice", "--password-stdin", "--apply"}, "p",
                   "secret\n").exit_code, 0);
    // Played over and over, so it is still the current song when the host asks.
    for (std::vector<std::string> step : {std::vector<std::string>{"add", songs[0].file},
                                          {"repeat", "on"}, {"single", "on"}, {"play"}})
        ASSERT_EQ(mpd_->mpc(step).exit_code, 0);
    auto r = host({"context", "Last.fm Love Track", "--select", "mpd:current"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(standin_->loved("alice"), std::vector<std::string>{"Nirvana\tLithium"});

    // A song MPD has but the library has not.
    test::make_audio_file("flac", music_ + "/new.flac");
    // MPD can queue the file only after its database has it. The library is deliberately not
    // imported again, so MPD knows a song that the profile does not.
    mpd_->update();
    ASSERT_EQ(mpd_->mpc({"clear"}).exit_code, 0);
    ASSERT_EQ(mpd_->mpc({"add", "new.flac"}).exit_code, 0);
    ASSERT_EQ(mpd_->mpc({"play"}).exit_code, 0);
    r = host({"context", "Last.fm Love Track", "--select", "mpd:current"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(lines_of(r.err), std::vector<std::string>{
                                   "mixdrift-host: context: MPD's current song 'new.flac' is not "
                                   "in the library"});
}

TEST_F(MpdPlayer, MpdGoneOrRefusingIsOneLineAndChangesNothing) {
    ASSERT_EQ(import_from_mpd().exit_code, 0);
    ASSERT_EQ(host({"playlists", "sync", "--mpd", mpd_->address()}).exit_code, 0);
    ASSERT_EQ(host({"run", "Last.fm Top Tracks/Custom Tags/grunge"}).exit_code, 0);
    // The whole profile database as SQL text, so that a change in any table shows up when two
    // dumps are compared.
    auto dump = [&] {
        return run_program({"/usr/bin/sqlite3", dir_.path() + "/p/profile.sqlite", ".dump"}).out;
    };
    const std::string before = dump();
    const std::string address = mpd_->address();
    mpd_->stop();

    // One command for each use of MPD: import, stored playlists, the current song and the queue.
    // The last one asks for a playlist this test has not made before, so saving it in spite of the
    // failure would change the dump.
    const std::vector<std::vector<std::string>> commands = {
        {"library", "import", "--mpd", address, "--music-root", music_},
        {"playlists", "sync", "--mpd", address},
        {"context", "Last.fm Love Track", "--select", "mpd:current"},
        {"run", "Last.fm Top Tracks/Custom Tags/classic rock", "--queue"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c[0] + " " + c[1]);
        auto r = host(c);
        EXPECT_EQ(r.exit_code, 1);
        auto lines = lines_of(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        // Only the start of the message is compared, since the reason after it comes from the
        // system.
        EXPECT_NE(lines[0].find("MPD at 127.0.0.1:" + std::to_string(mpd_->port()) +
                                ": cannot connect: "),
                  std::string::npos)
            << lines[0];
    }
    EXPECT_EQ(dump(), before);

    // A password MPD refuses, from MPD_HOST as MPD's clients take it.
    test::mpd_server guarded(dir_.path() + "/guarded", "right");
    // SetUp has both variables removed from the host's environment; they must be let through again
    // for the values set here to count.
    options_.unset_env.clear();
    options_.env["MPD_HOST"] = "wrong@127.0.0.1";
    options_.env["MPD_PORT"] = std::to_string(guarded.port());
    // Without an address after --mpd, the host takes it from the environment.
    auto r = host({"library", "import", "--mpd", "--music-root", music_});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("incorrect password"), std::string::npos) << r.err;
    // Never on the command line.
    r = host({"library", "import", "--mpd", "right@127.0.0.1", "--music-root", music_});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("set MPD_HOST=PASSWORD@HOST"), std::string::npos) << r.err;
    // Compared before the import that succeeds, as that one may change the profile.
    EXPECT_EQ(dump(), before);
    // The right one.
    options_.env["MPD_HOST"] = "right@127.0.0.1";
    // Only the password differs from the first attempt, so success here shows that the password
    // was the cause of that failure.
    r = host({"library", "import", "--mpd", "--music-root", music_});
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
}  // namespace mxd::e2e
