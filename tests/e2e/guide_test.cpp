// Runs every command of the user guide (the ```sh blocks of docs/guide.md, in order) as a new user
// would: a fresh home folder with a few real audio files, the programs installed by the guide's
// own install step, and the stand-in service in place of Last.fm.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "e2e_support/process.h"
#include "players/support/mpd_server.h"
#include "support/standin.h"

namespace mxd::e2e {
namespace {

namespace fs = std::filesystem;

const char* const password = "alice's secret";

// Gives the digest as 32 lower-case hex digits, the high half of each byte first: 0xAF gives index
// 10, 'a', and then index 15, 'f'.
std::string md5_hex(const std::string& text) {
    unsigned char d[16];
    unsigned int n = 16;
    EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The bytes must stay unsigned: as a signed char, 0x80 and above would shift to a negative
    // index into digits.
    for (unsigned char b : d) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// Joins the blocks into one script, so a variable or directory set in one block still holds in the
// next. A fence counts only if it is the whole line: one that is indented or followed by a blank
// is not recognised. If the guide cannot be opened the script is just its first line, which
// succeeds, and the test then fails on the missing output.
std::string guide_script() {
    std::ifstream in(std::string(MXD_SOURCE_DIR) + "/docs/guide.md");
    // Without this line only the status of the last command would reach the test. With it the
    // first failing command, unset variable or broken pipeline ends the run.
    std::string line, script = "set -euo pipefail\n";
    bool in_block = false;
    while (std::getline(in, line)) {
        if (!in_block && line == "```sh") {
            in_block = true;
        } else if (in_block && line == "```") {
            in_block = false;
        } else if (in_block) {
            script += line + "\n";
        }
    }
    return script;
}

// Builds a track list whose play counts fall from 100 in the order given, so the first track has
// 100 and the second 99. Names go in without XML escaping and so must not contain & or <. An empty
// list gives a valid answer with no tracks.
std::string tracks_xml(const std::vector<std::pair<std::string, std::string>>& tracks,
                       const char* element) {
    std::string items;
    int count = 100;
    for (auto& [artist, title] : tracks)
        items += "<track><name>" + title + "</name><playcount>" + std::to_string(count--) +
                 "</playcount><artist><name>" + artist + "</name></artist></track>\n";
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\">\n<") +
           element + ">\n" + items + "</" + element + ">\n</lfm>\n";
}

// Wraps each name in its own item element, so "toptags", "tag" and "indie" give
// <tag><name>indie</name></tag> inside <toptags>. Names are not escaped here either.
std::string names_xml(const char* element, const char* item, const std::vector<std::string>& names) {
    std::string items;
    for (auto& n : names) items += std::string("<") + item + "><name>" + n + "</name></" + item + ">\n";
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\">\n<") +
           element + ">\n" + items + "</" + element + ">\n</lfm>\n";
}

// Registers an answer per method and subject. The subject is a user, a tag or an artist, "index"
// for the tag list, and "artist - title" for similar tracks.
void add_fixtures(test::standin_files& files) {
    const std::pair<std::string, std::string> paper{"Northern Ember", "Paper Moon"},
        harbor{"Northern Ember", "Quiet Harbor"}, station{"Glass Harbor", "Broken Station"},
        missing{"Unheard Band", "Nowhere"};
    auto top = tracks_xml({paper, missing, harbor}, "toptracks");
    for (const char* user : {"alice", "bob", "carol"}) {
        files.add_fixture("user.getTopTracks", user, tracks_xml({station, paper, missing}, "toptracks"));
        files.add_fixture("user.getLovedTracks", user, tracks_xml({harbor, station}, "lovedtracks"));
    }
    files.add_fixture("user.getTopTracks", "alice", top);
    files.add_fixture("user.getRecentTracks", "alice",
                      "<lfm status=\"ok\"><recenttracks><track><artist>Northern Ember</artist>"
                      "<name>Paper Moon</name></track></recenttracks></lfm>");
    files.add_fixture("user.getRecentTracks", "bob",
                      "<lfm status=\"ok\"><recenttracks><track><artist>Glass Harbor</artist>"
                      "<name>Broken Station</name></track></recenttracks></lfm>");
    // These two lists lead on to the entries made for bob and carol in the loop above, from which
    // the playlists 'bob' Top Tracks and 'carol' Loved Tracks are expected.
    files.add_fixture("user.getNeighbours", "alice", names_xml("neighbours", "user", {"bob"}));
    files.add_fixture("user.getFriends", "alice", names_xml("friends", "user", {"carol"}));
    files.add_fixture("tag.getTopTags", "index", names_xml("toptags", "tag", {"indie", "dream pop"}));
    files.add_fixture("tag.getTopTracks", "indie", tracks_xml({harbor, missing}, "toptracks"));
    files.add_fixture("tag.getTopTracks", "dream pop", tracks_xml({station}, "toptracks"));
    files.add_fixture("artist.getTopTracks", "Northern Ember", tracks_xml({harbor, paper}, "toptracks"));
    files.add_fixture("artist.getTopTracks", "Glass Harbor", tracks_xml({station}, "toptracks"));
    files.add_fixture("artist.getSimilar", "Northern Ember",
                      names_xml("similarartists", "artist", {"Glass Harbor"}));
    // A walk from Paper Moon is answered for two levels: it leads to Quiet Harbor and Nowhere,
    // Quiet Harbor leads to Broken Station, and Nowhere has an empty list, which ends that branch.
    files.add_fixture("track.getSimilar", "Northern Ember - Paper Moon",
                      tracks_xml({harbor, missing}, "similartracks"));
    files.add_fixture("track.getSimilar", "Northern Ember - Quiet Harbor",
                      tracks_xml({station}, "similartracks"));
    files.add_fixture("track.getSimilar", "Unheard Band - Nowhere", tracks_xml({}, "similartracks"));
}

// Writes a one-second tone with the given tags; ffmpeg picks the format from the file extension.
// The arguments go as a list, not through a shell, so blanks in the path need no quoting. Returns
// false when ffmpeg fails, for instance for want of an encoder.
bool make_audio(const fs::path& path, const std::string& artist, const std::string& title) {
    auto r = run_program({"/usr/bin/ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                          "sine=frequency=440:duration=1", "-metadata", "artist=" + artist,
                          "-metadata", "title=" + title, path.string()});
    return r.exit_code == 0;
}

TEST(UserGuide, EveryCommandRunsAsWritten) {
    if (!fs::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (scripts/setup)";
    if (!test::have_mpd()) GTEST_SKIP() << "mpd or mpc is not installed (scripts/setup)";
    temp_dir dir;
    fs::path home = fs::path(dir.path()) / "home";
    fs::create_directories(home / "Music" / "Northern Ember");
    ASSERT_TRUE(make_audio(home / "Music" / "Northern Ember" / "01 Paper Moon.ogg", "Northern Ember", "Paper Moon"));
    ASSERT_TRUE(make_audio(home / "Music" / "Northern Ember" / "02 Quiet Harbor.flac", "Northern Ember", "Quiet Harbor"));
    // This file lies directly in the music folder, the other two in an artist's folder, so
    // relative paths are checked both with and without a directory part.
    ASSERT_TRUE(make_audio(home / "Music" / "Broken Station.mp3", "Glass Harbor", "Broken Station"));

    // The user's MPD, on the music folder, reached through MPD_HOST and MPD_PORT as mpc does.
    test::mpd_server mpd(dir.path() + "/mpd", "", (home / "Music").string());

    test::standin_files files;
    add_fixtures(files);
    // The guide's example keys are what this stand-in accepts.
    std::string keys = files.write_file("keys", "0123456789abcdef0123456789abcdef fedcba9876543210fedcba9876543210\n");
    // Each line holds a user name, a blank and the MD5 digest of that user's password.
    std::string users = files.write_file("users", "alice " + md5_hex(password) + "\n");
    test::standin_process standin({"--fixtures", files.fixtures_dir(), "--signing-keys-file", keys,
                                   "--users-file", users});

    run_options o;
    // Everything the guide writes below the home folder lands in the temporary directory, where
    // the checks at the end look for it.
    o.env["HOME"] = home.string();
    // The folder the guide installs into comes first, so its bare command names find the programs
    // it has just installed.
    o.env["PATH"] = (home / ".local" / "bin").string() + ":/usr/bin:/bin";
    o.env["MXD_BIN_DIR"] = std::string(MXD_BINARY_DIR) + "/bin";
    o.env["MIXDRIFT_ENDPOINT_BASE"] = standin.base_url();
    o.env["MPD_HOST"] = "127.0.0.1";
    o.env["MPD_PORT"] = std::to_string(mpd.port());
    // Values from the tester's own environment would leak in: XDG_DATA_HOME could move the data
    // away from .local/share, and a feed key set there could hide the one from the configuration
    // file, which the output must name as the source.
    o.unset_env = {"XDG_DATA_HOME", "MIXDRIFT_API_KEY", "MIXDRIFT_SIGNING_API_KEY",
                   "MIXDRIFT_SIGNING_SECRET"};
    o.stdin_text = std::string(password) + "\n";
    o.limit = std::chrono::seconds(300);
    // With -c, bash takes the next arguments as $0 and $1, so the guide's text needs no quoting
    // and standard input stays free for the password. The eval stands last in the && list; in any
    // earlier place bash would ignore the script's set -e.
    auto r = run_program({"/bin/bash", "-c", "cd \"$0\" && eval \"$1\"", MXD_SOURCE_DIR, guide_script()}, o);
    ASSERT_EQ(r.exit_code, 0) << "stdout:\n" << r.out << "\nstderr:\n" << r.err;

    EXPECT_NE(r.out.find("installation check: ok"), std::string::npos);
    EXPECT_NE(r.out.find("feed API key: set (configuration file)"), std::string::npos) << r.out;
    // The module's own messages are looked for on stderr, the host's reports on stdout.
    EXPECT_NE(r.err.find("foo_mixdrift: successfully loved 'Paper Moon' by 'Northern Ember'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("foo_mixdrift: successfully unloved 'Paper Moon' by 'Northern Ember'"), std::string::npos);
    EXPECT_NE(r.err.find("foo_mixdrift: unmatched: 'Unheard Band' - '' - 'Nowhere'"), std::string::npos);
    EXPECT_NE(r.out.find("Last.fm 'Paper Moon' By 'Northern Ember' Level 1 Similar Tracks"), std::string::npos);
    EXPECT_NE(r.out.find("Mixdrift 2010-10-16 ("), std::string::npos) << r.out;
    for (const char* playlist : {"'alice' Top Tracks", "'alice' Neighbours Top Tracks", "'bob' Top Tracks",
                                 "Custom Users Top Tracks", "'dream pop' Top Tracks", "'alice' Loved Tracks",
                                 "'alice' Friends Loved Tracks", "'carol' Loved Tracks", "'alice' Recent Tracks",
                                 "'Northern Ember' Similar Artists Top Tracks", "'jazz' Top Tracks"})
        EXPECT_NE(r.out.find(playlist), std::string::npos) << playlist;
    // The guide ends by removing everything; its backup of the profile holds what was made.
    EXPECT_FALSE(fs::exists(home / ".local/share/mixdrift"));
    EXPECT_FALSE(fs::exists(home / ".local/lib/mixdrift"));
    EXPECT_FALSE(fs::exists(home / ".local/bin/mixdrift-host"));
    const fs::path restored = fs::path(dir.path()) / "restored";
    fs::create_directories(restored);
    // The guide has deleted the profile, so its backup is put into a fresh folder under the name
    // the host opens. A missing backup makes copy_file throw, which fails the test.
    fs::copy_file(home / "mixdrift-backup.sqlite", restored / "profile.sqlite");
    // The saved and loaded XSPF playlist holds what the active playlist held.
    auto show = [&](const std::string& name) {
        run_options q = o;
        // The copied options still hold the password line, which a plain listing has no use for.
        q.stdin_text.clear();
        return run_program({host_binary(), "--profile", restored.string(), "playlist", "show", name}, q);
    };
    // The trial against the guide's own stand-in found both of its tracks.
    EXPECT_EQ(lines_of(show("'jazz' Top Tracks").out).size(), 2u);
    auto source = show("'alice' Top Tracks"), loaded = show("alice-top");
    ASSERT_EQ(loaded.exit_code, 0) << loaded.err;
    // Two empty listings would compare equal, so the loaded one must be seen to hold something
    // first.
    EXPECT_FALSE(loaded.out.empty());
    EXPECT_EQ(loaded.out, source.out);
    EXPECT_TRUE(fs::exists(home / "alice-top.m3u8"));
    EXPECT_TRUE(fs::exists(home / "alice-top.xspf"));
    // The playlist folder, with paths relative to the music; the MPD stored playlist and queue.
    std::ifstream indie(home / "Playlists" / "'indie' Top Tracks.m3u8");
    std::string indie_text((std::istreambuf_iterator<char>(indie)), std::istreambuf_iterator<char>());
    // The line ends on both sides prove that the whole line is the relative path; an absolute path
    // would have more text in front.
    EXPECT_NE(indie_text.find("\nNorthern Ember/02 Quiet Harbor.flac\n"), std::string::npos) << indie_text;
    EXPECT_NE(r.out.find("'dream pop' Top Tracks\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("refreshed: 'dream pop' Top Tracks\n"), std::string::npos) << r.out;
    // Asks MPD itself: the queue must hold just the one track of the 'dream pop' fixture, named
    // relative to the music folder.
    EXPECT_EQ(lines_of(mpd.mpc({"-f", "%file%", "playlist"}).out),
              std::vector<std::string>{"Broken Station.mp3"});
    EXPECT_EQ((r.out + r.err).find(password), std::string::npos);
    // The digest counts as a secret too, since it is what the service compares.
    EXPECT_EQ((r.out + r.err).find(md5_hex(password)), std::string::npos);
}

}  // namespace
}  // namespace mxd::e2e
