// What a user sees when something fails, through the real host and module against the stand-in:
// for each failure (a wrong key, an unknown user, no server, an error reply, a reply cut short,
// an "ok" reply without items) and each kind of work (a single-feed playlist, a multi-user
// playlist, similar tracks, an XSPF load, a love), the exit code, the host's line on what failed,
// and whether the playlist made before by a good run kept its tracks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e_support/process.h"
#include "support/standin.h"

namespace mxd::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* feed_key = "0123456789abcdef0123456789abcdef";
constexpr const char* other_key = "fedcba9876543210fedcba9876543210";  // not the stand-in's
constexpr const char* signing_key = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
constexpr const char* signing_secret = "0fabf4db4fc9e28984e52b5d08b5f9df";
constexpr const char* password = "secret";
constexpr const char* digest = "5eb65d433a752f20d1da4eb86c784c8a";  // md5hex(password)
constexpr const char* closed_port = "http://127.0.0.1:1";

// The imported library, the feeds and the full playlists all count to this number. The cut rows
// need it large enough that some tracks survive and some are lost.
constexpr int songs = 8;

// The library import, the feeds and the XSPF text all take their titles from here, so that a feed
// item and its library track carry the same title.
std::string song(int i) { return "Song " + std::to_string(i); }

// A track feed of Song 1 .. Song 8 by Band, long enough that half of it holds whole items.
std::string track_feed(const std::string& element, bool with_tracks = true) {
    std::string items;
    // Without tracks the loop never runs, and what remains is a well-formed "ok" reply around an
    // empty list. Play counts fall from 99 for Song 1 to 92 for Song 8, so rank and song number
    // agree.
    for (int i = 1; with_tracks && i <= songs; ++i)
        items += "<track><name>" + song(i) + "</name><playcount>" + std::to_string(100 - i) +
                 "</playcount><artist><name>Band</name></artist></track>\n";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\">\n<" + element + ">\n" +
           items + "</" + element + ">\n</lfm>\n";
}

std::string friends_feed(bool with_friends = true) {
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\">\n<friends>") +
           (with_friends ? "<user><name>bob</name></user>" : "") + "</friends>\n</lfm>\n";
}

// With 0 tracks this is still a valid playlist, which must empty the earlier one, unlike a file
// that is no playlist at all.
std::string xspf(int tracks) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\" "
                       "xmlns=\"http://xspf.org/ns/0/\">\n<trackList>\n";
    for (int i = 1; i <= tracks; ++i)
        text += "<track><title>" + song(i) + "</title><creator>Band</creator></track>\n";
    return text + "</trackList>\n</playlist>\n";
}

// The playlist and love tests share these values but cause some of them differently: an unknown
// user is a hidden fixture file for a playlist and a user missing from the users file for a love.
enum class failure { wrong_key, unknown_user, no_server, error_reply, cut_short, ok_empty };

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// one is added.
const char* name_of(failure f) {
    switch (f) {
        case failure::wrong_key: return "wrong key";
        case failure::unknown_user: return "unknown user";
        case failure::no_server: return "refused connection";
        case failure::error_reply: return "error reply";
        case failure::cut_short: return "reply cut short";
        case failure::ok_empty: return "ok but empty";
    }
    return "?";
}

enum class left { kept, emptied, part, none };  // none: the work has no playlist

struct expected {
    failure what;
    int exit_code;
    left playlist;
    std::string line;  // the start of the host's line on what failed; empty: no such line
};

class FailureOutcomes : public ::testing::Test {
protected:
    void SetUp() override {
        files_.add_fixture("user.getTopTracks", "alice", track_feed("toptracks"));
        files_.add_fixture("user.getTopTracks", "bob", track_feed("toptracks"));
        // Alice's only friend is bob, so the multi-user job makes two requests, the friend list
        // and bob's feed. That is the "1 of 2" in its cut row.
        files_.add_fixture("user.getFriends", "alice", friends_feed());
        files_.add_fixture("track.getSimilar", "Band - Song 1", track_feed("similartracks"));
        files_.add_fixture("tag.getTopTags", "index",
                           "<lfm status=\"ok\"><toptags><tag><name>rock</name></tag></toptags></lfm>");
        std::string keys = files_.write_file("keys", std::string(signing_key) + " " + signing_secret + "\n");
        std::string users = files_.write_file("users", std::string("alice ") + digest + "\n");
        standin_ = std::make_unique<test::standin_process>(std::vector<std::string>{
            "--fixtures", files_.fixtures_dir(), "--api-key", feed_key, "--signing-keys-file", keys,
            "--users-file", users});
        env_ = {{"MIXDRIFT_ENDPOINT_BASE", standin_->base_url()},
                {"MIXDRIFT_API_KEY", feed_key},
                {"MIXDRIFT_SIGNING_API_KEY", signing_key},
                {"MIXDRIFT_SIGNING_SECRET", signing_secret}};
        profile_ = dir_.path() + "/profile";
        std::string manifest = dir_.path() + "/tracks.tsv";
        std::ofstream out(manifest);
        out << "path\tsize\tlength\tartist\ttitle\n";
        for (int i = 1; i <= songs; ++i)
            out << "/music/" << i << ".flac\t1\t200\tBand\t" << song(i) << "\n";
        // Closed before the import so that the whole manifest is on disk when the host, another
        // process, opens it.
        out.close();
        ASSERT_EQ(host({"library", "import", manifest}).exit_code, 0);
        set_user("alice");
    }

    // Stores the user in the profile, where it stays for later runs. The password is the same for
    // any name, so a user fails for having no entry in the users file and not for a wrong
    // password.
    void set_user(const std::string& user) {
        auto r = host({"prefs", "--set", "Last.fm User=" + user, "--password-stdin", "--apply"},
                      std::string(password) + "\n");
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }

    run_result host(const std::vector<std::string>& args, const std::string& stdin_text = "",
                    const std::map<std::string, std::string>& env = {}) {
        std::vector<std::string> argv = {host_binary(), "--profile", profile_};
        argv.insert(argv.end(), args.begin(), args.end());
        run_options o;
        // A copy, so the overrides of one run end with it. Rows that only change the environment
        // therefore have nothing to restore.
        o.env = env_;
        for (const auto& [k, v] : env) o.env[k] = v;
        o.stdin_text = stdin_text;
        return run_program(argv, o);
    }

    std::vector<std::string> playlist(const std::string& name) {
        std::vector<std::string> titles;
        auto r = host({"playlist", "show", name});
        // GoogleTest's fatal assertions need a void function, so a failed run is only recorded
        // here and the caller goes on with whatever titles were found.
        EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
        for (const auto& line : lines_of(r.out)) {
            // The title is the third tab-separated field. In "1\tBand\tSong 1\t200" the tabs are
            // at 1, 6 and 13, so it is the 6 characters from 7. When no third tab follows, c is
            // npos and substr stops at the end of the line.
            size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
            titles.push_back(line.substr(b + 1, c - b - 1));
        }
        return titles;
    }

    // The file of a fixture, to hide it (an unknown user) or to replace it (an empty list).
    fs::path fixture(const std::string& method, const std::string& key) {
        // One directory per method, one file per key. The path has to match where add_fixture put
        // the file, or the renames in the tests throw.
        return fs::path(files_.fixtures_dir()) / method / (test::standin_fixture_key(key) + ".xml");
    }

    void replace_file(const fs::path& path, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the next process sees the
        // complete text. Binary mode keeps line ends as they are on Windows.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

    // The host's line on what failed: the one that begins with "mixdrift-host: " and tells
    // requests or downloads.
    static std::string failure_line(const std::string& err) {
        // Searching backwards from position 0 can only match at the start of the line, so this is
        // a prefix test. The first line that fits wins; other messages of the host are passed
        // over.
        for (const auto& l : lines_of(err))
            if (l.rfind("mixdrift-host: ", 0) == 0 &&
                (l.find(" requests: ") != std::string::npos ||
                 l.find(" downloads failed: ") != std::string::npos))
                return l;
        return "";
    }

    static void check_line(const std::string& err, const std::string& wanted) {
        std::string line = failure_line(err);
        if (wanted.empty()) {
            EXPECT_EQ(line, "") << err;
        } else {
            // A missing or shorter line simply compares unequal. Comparing the cut line, rather
            // than testing for a prefix, makes a failure print both texts.
            EXPECT_EQ(line.substr(0, wanted.size()), wanted) << err;
        }
    }

    test::standin_files files_;
    std::unique_ptr<test::standin_process> standin_;
    temp_dir dir_;
    std::string profile_;
    std::map<std::string, std::string> env_;
};

// The two wordings differ in kind: "refused" is for a reply that carries an error code of the
// service, "downloads failed" for a request that brought no usable reply, such as no connection,
// an HTTP 500 or a cut.
const std::string refused = "mixdrift-host: Last.fm refused 1 of 1 requests: ";
const std::string one_failed = "mixdrift-host: 1 of 1 downloads failed: ";

// A playlist job: its command, its playlist, the fixture an unknown user loses and the request
// that gets the error reply and the cut.
struct job_kind {
    const char* label;
    std::vector<std::string> command;
    std::string playlist;
    std::string method, key;         // the fixture hidden or emptied
    std::string empty_text;          // that fixture as an "ok" reply without items
    std::string error_method;        // the request answered with an HTTP 500 page
    // Differs from error_method in the multi-user job: without the friend list there is nothing to
    // build from and the playlist is kept, while a cut in bob's feed still leaves some tracks.
    std::string cut_method;          // the request cut short
    std::vector<expected> outcomes;
};

// Runs each job once undisturbed to learn its full playlist, then once for each failure. In the
// tables exit code 1 goes with a kept playlist, 3 with a partial one and 0 with an emptied one: an
// "ok" reply without items counts as a result.
TEST_F(FailureOutcomes, PlaylistJobs) {
    const std::vector<std::string> similar = {"context", "Last.fm Similar Tracks", "--select",
                                              "Band - Song 1"};
    const std::vector<job_kind> jobs = {
        {"single feed",
         {"run", "Last.fm Top Tracks/alice/Overall"},
         "'alice' Top Tracks",
         "user.getTopTracks",
         "alice",
         track_feed("toptracks", false),
         "user.getTopTracks",
         "user.getTopTracks",
         {{failure::wrong_key, 1, left::kept, refused + "error 10 (Invalid API key"},
          {failure::unknown_user, 1, left::kept, refused + "error 6 (User not found)"},
          {failure::no_server, 1, left::kept, one_failed},
          {failure::error_reply, 1, left::kept, one_failed + "HTTP status 500"},
          {failure::cut_short, 3, left::part, one_failed + "reply cut short ("},
          {failure::ok_empty, 0, left::emptied, ""}}},
        // The names request fails, or the one friend's feed is cut.
        {"multi-user",
         {"run", "Last.fm Top Tracks/alice's Friends/Overall"},
         "'alice' Friends Top Tracks",
         "user.getFriends",
         "alice",
         friends_feed(false),
         "user.getFriends",
         "user.getTopTracks",
         {{failure::wrong_key, 1, left::kept, refused + "error 10 (Invalid API key"},
          {failure::unknown_user, 1, left::kept, refused + "error 6 (User not found)"},
          {failure::no_server, 1, left::kept, one_failed},
          {failure::error_reply, 1, left::kept, one_failed + "HTTP status 500"},
          {failure::cut_short, 3, left::part,
           "mixdrift-host: 1 of 2 downloads failed: reply cut short ("},
          {failure::ok_empty, 0, left::emptied, ""}}},
        {"similar tracks",
         similar,
         "'Song 1' By 'Band' Level 0 Similar Tracks",
         "track.getSimilar",
         "Band - Song 1",
         track_feed("similartracks", false),
         "track.getSimilar",
         "track.getSimilar",
         {{failure::wrong_key, 1, left::kept, refused + "error 10 (Invalid API key"},
          {failure::unknown_user, 1, left::kept, refused + "error 6 (Track not found)"},
          {failure::no_server, 1, left::kept, one_failed},
          {failure::error_reply, 1, left::kept, one_failed + "HTTP status 500"},
          {failure::cut_short, 3, left::part, one_failed + "reply cut short ("},
          {failure::ok_empty, 0, left::emptied, ""}}},
    };
    for (const job_kind& j : jobs) {
        ASSERT_EQ(host(j.command).exit_code, 0) << j.label;
        const auto full = playlist(j.playlist);
        // Guards the comparisons below: had the first run produced nothing, a kept playlist and an
        // emptied one would look the same.
        ASSERT_EQ(full.size(), static_cast<size_t>(songs)) << j.label;
        for (const expected& e : j.outcomes) {
            SCOPED_TRACE(std::string(j.label) + ", " + name_of(e.what));
            const fs::path file = fixture(j.method, j.key);
            const fs::path hidden = file.string() + ".hidden";
            std::map<std::string, std::string> env;
            switch (e.what) {
                case failure::wrong_key: env["MIXDRIFT_API_KEY"] = other_key; break;
                case failure::unknown_user: fs::rename(file, hidden); break;
                case failure::no_server: env["MIXDRIFT_ENDPOINT_BASE"] = closed_port; break;
                case failure::error_reply:
                    ASSERT_TRUE(standin_->fault("kind=http500&count=0&method=" + j.error_method));
                    break;
                case failure::cut_short:
                    ASSERT_TRUE(standin_->fault("kind=truncate&count=0&method=" + j.cut_method));
                    break;
                case failure::ok_empty:
                    // The real fixture is moved aside and not overwritten, so one rename after the
                    // run restores it for this row and for the unknown user alike.
                    fs::rename(file, hidden);
                    replace_file(file, j.empty_text);
                    break;
            }
            auto r = host(j.command, "", env);
            EXPECT_EQ(r.exit_code, e.exit_code) << r.err;
            check_line(r.err, e.line);
            // The row itself fixes only the start of the line. Finding the endpoint in it shows
            // that the run really used the overridden address.
            if (e.what == failure::no_server) {
                EXPECT_NE(failure_line(r.err).find("(127.0.0.1:1)"), std::string::npos) << r.err;
            }
            const auto now = playlist(j.playlist);
            switch (e.playlist) {
                case left::kept: EXPECT_EQ(now, full); break;
                case left::emptied: EXPECT_TRUE(now.empty()); break;
                case left::part:
                    // What is left must be the beginning of the full list in the same order: Song
                    // 1 to Song 3, say, but not Song 2 and Song 5.
                    EXPECT_FALSE(now.empty());
                    EXPECT_LT(now.size(), full.size());
                    EXPECT_TRUE(std::equal(now.begin(), now.end(), full.begin()));
                    break;
                case left::none: break;
            }
            // Back to the good run for the next row.
            standin_->clear_faults();
            // Where an empty reply was put in its place, the rename replaces that file with the
            // real fixture.
            if (fs::exists(hidden)) fs::rename(hidden, file);
            // Refills the playlist. Otherwise a row that expects it kept would start from what an
            // emptied or cut run left behind.
            ASSERT_EQ(host(j.command).exit_code, 0);
        }
    }
}

// A file stands in for the download: a missing file and one that is no playlist leave the earlier
// playlist; an empty playlist file empties it. A wrong key or user does not apply.
TEST_F(FailureOutcomes, XspfLoad) {
    const std::string path = dir_.path() + "/Mix.xspf";
    auto load = [&] { return host({"run", "Load XSPF Playlist...", path}); };
    replace_file(path, xspf(songs));
    ASSERT_EQ(load().exit_code, 0);
    const auto full = playlist("Mix");
    ASSERT_EQ(full.size(), static_cast<size_t>(songs));
    // The text has 609 bytes: 104 before the first track, 60 for each track and 25 at the end. The
    // cut row keeps 304 of them, which is three whole tracks and a fourth that breaks off right
    // after its title text.
    const std::string whole = xspf(songs);
    struct row {
        const char* label;
        std::optional<std::string> text;  // none: no file
        int exit_code;
        left playlist;
        std::string told;  // a part of the job's failure line
    } rows[] = {
        {"no file", std::nullopt, 1, left::kept, "cannot open '" + path + "'"},
        {"not a playlist", std::string("Service temporarily unavailable.\n"), 1, left::kept,
         "no XSPF playlist in the file; the playlist 'Mix' is left as it was"},
        // The reader takes the tracks before the cut, as from any file it can read.
        {"cut short", whole.substr(0, whole.size() / 2), 0, left::part, ""},
        {"no tracks", xspf(0), 0, left::emptied, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        // Removed for each row, so that the one without text really runs with no file.
        fs::remove(path);
        if (r.text) replace_file(path, *r.text);
        auto got = load();
        EXPECT_EQ(got.exit_code, r.exit_code) << got.err;
        if (!r.told.empty()) {
            EXPECT_NE(got.err.find(r.told), std::string::npos) << got.err;
        }
        EXPECT_EQ(failure_line(got.err), "");  // no request was made
        const auto now = playlist("Mix");
        if (r.playlist == left::kept) {
            EXPECT_EQ(now, full);
        } else if (r.playlist == left::emptied) {
            EXPECT_TRUE(now.empty());
        } else {
            EXPECT_FALSE(now.empty());
            EXPECT_LT(now.size(), full.size());
        }
        // Loading the whole file again gives the next row a full playlist to keep, shorten or
        // empty.
        replace_file(path, whole);
        ASSERT_EQ(load().exit_code, 0);
    }
}

// A love leaves no playlist to compare, so the outcome is read from the exit code, the host's
// failure line and the success message.
TEST_F(FailureOutcomes, Love) {
    const std::vector<std::string> love = {"context", "Last.fm Love Track", "--select",
                                           "Band - Song 1"};
    // A love takes two requests. The faults are set for track.love alone, so the request before it
    // succeeds and the count is 1 of 2; a wrong key, an unknown user or a missing server already
    // stops the first one, giving 1 of 1.
    const std::string write_failed = "mixdrift-host: 1 of 2 downloads failed: ";
    const expected rows[] = {
        {failure::wrong_key, 1, left::none, refused + "error 10 (Invalid API key"},
        {failure::unknown_user, 1, left::none, refused + "error 4 ("},
        {failure::no_server, 1, left::none, one_failed},
        {failure::error_reply, 1, left::none, write_failed + "HTTP status 500"},
        {failure::cut_short, 1, left::none, write_failed + "reply cut short ("},
        // The service's "ok" without content is its answer to a love: done.
        {failure::ok_empty, 0, left::none, ""},
    };
    for (const expected& e : rows) {
        SCOPED_TRACE(name_of(e.what));
        std::map<std::string, std::string> env;
        switch (e.what) {
            case failure::wrong_key: env["MIXDRIFT_SIGNING_API_KEY"] = other_key; break;
            case failure::unknown_user: set_user("mallory"); break;
            case failure::no_server: env["MIXDRIFT_ENDPOINT_BASE"] = closed_port; break;
            case failure::error_reply:
                ASSERT_TRUE(standin_->fault("kind=http500&method=track.love"));
                break;
            case failure::cut_short:
                ASSERT_TRUE(standin_->fault("kind=truncate&method=track.love"));
                break;
            // Nothing is changed here, which makes this row the plain successful love.
            case failure::ok_empty: break;
        }
        auto r = host(love, "", env);
        EXPECT_EQ(r.exit_code, e.exit_code) << r.err;
        check_line(r.err, e.line);
        const bool loved = r.err.find("foo_mixdrift: successfully loved 'Song 1' by 'Band'") !=
                           std::string::npos;
        // Checked in both directions: the success message must appear when the exit code is to be
        // 0 and must be absent in the failing rows.
        EXPECT_EQ(loved, e.exit_code == 0) << r.err;
        standin_->clear_faults();
        // The user was saved in the profile and would otherwise stay for the rows that follow.
        if (e.what == failure::unknown_user) set_user("alice");
    }
}

}  // namespace
}  // namespace mxd::e2e
