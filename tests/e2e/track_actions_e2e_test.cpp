// The signed track actions and the commands that start playlists, through the real host and
// module against the stand-in: `context` on library tracks, `run` of a main-menu command, the
// stand-in's account lists and request log, and no secret in anything printed or logged.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "e2e_support/process.h"
#include "support/standin.h"

namespace mxd::e2e {
namespace {

constexpr const char* feed_key = "0123456789abcdef0123456789abcdef";
constexpr const char* signing_key = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
constexpr const char* signing_secret = "0fabf4db4fc9e28984e52b5d08b5f9df";
// The secrecy test searches output for this text, so a host message or log line that merely
// contains the word "secret" would fail it too.
constexpr const char* password = "secret";
constexpr const char* digest = "5eb65d433a752f20d1da4eb86c784c8a";  // md5hex(password)

// A title with "&", "+" and a non-ASCII apostrophe, sent and signed as it is.
const std::string title = "Don\u2019t Stop & Go + More";
const std::string artist = "Fleetwood Mac";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TrackActionsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        // The keys file holds the key and its secret on one line. The users file pairs the name
        // with the digest, so the plain password is not written to either.
        std::string keys = files_.write_file("keys", std::string(signing_key) + " " + signing_secret + "\n");
        std::string users = files_.write_file("users", std::string("alice ") + digest + "\n");
        log_file_ = dir_.path() + "/standin.log";
        // The second entry is not in the library and must be left out of the playlist. The third
        // has its "&" escaped as XML requires, and matches the library's title only once that is
        // decoded.
        files_.add_fixture("user.getTopTracks", "alice",
                           "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\">"
                           "<toptracks user=\"alice\" type=\"7day\">"
                           "<track rank=\"1\"><name>Lithium</name><artist><name>Nirvana</name>"
                           "</artist></track>"
                           "<track rank=\"2\"><name>Not In The Library</name><artist><name>Nobody"
                           "</name></artist></track>"
                           "<track rank=\"3\"><name>" + std::string("Don\u2019t Stop &amp; Go + More") +
                               "</name><artist><name>Fleetwood Mac</name></artist></track>"
                           "</toptracks></lfm>",
                           "7day");
        // Lists the two tracks in the opposite order to the imported manifest, so a playlist in
        // this order shows that the chart decides it.
        files_.add_fixture("artist.getTopTracks", "Nirvana",
                           "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\">"
                           "<toptracks artist=\"Nirvana\">"
                           "<track rank=\"1\"><name>Come As You Are</name><artist><name>Nirvana"
                           "</name></artist></track>"
                           "<track rank=\"2\"><name>Lithium</name><artist><name>Nirvana</name>"
                           "</artist></track></toptracks></lfm>");
        standin_ = std::make_unique<test::standin_process>(std::vector<std::string>{
            "--fixtures", files_.fixtures_dir(), "--signing-keys-file", keys, "--users-file", users,
            "--log", log_file_});
        // Feeds and signed actions are given different keys, which lets the tests tell the two
        // apart.
        options_.env["MIXDRIFT_ENDPOINT_BASE"] = standin_->base_url();
        options_.env["MIXDRIFT_API_KEY"] = feed_key;
        options_.env["MIXDRIFT_SIGNING_API_KEY"] = signing_key;
        options_.env["MIXDRIFT_SIGNING_SECRET"] = signing_secret;
        profile_ = dir_.path() + "/profile";

        std::string manifest = dir_.path() + "/tracks.tsv";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the host imports it.
        std::ofstream(manifest) << "path\tsize\tlength\tartist\ttitle\n"
                                << "/music/lithium.flac\t1\t257\tNirvana\tLithium\n"
                                << "/music/come.flac\t1\t219\tNirvana\tCome As You Are\n"
                                << "/music/dont.flac\t1\t200\t" << artist << "\t" << title << "\n";
        ASSERT_EQ(host({"library", "import", manifest}).exit_code, 0);
        // Applying preferences can itself send requests, so the log is cleared after this and the
        // tests start from an empty one.
        set_user("alice");
        standin_->clear_log();
    }

    void set_user(const std::string& user) {
        auto r = host({"prefs", "--set", "Last.fm User=" + user, "--password-stdin", "--apply"},
                      std::string(password) + "\n");
        // ASSERT needs a function that returns void, and a failure here leaves this helper, not
        // the test that called it.
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }

    run_result host(std::vector<std::string> args, const std::string& stdin_text = "") {
        std::vector<std::string> argv = {host_binary(), "--profile", profile_};
        argv.insert(argv.end(), args.begin(), args.end());
        run_options o = options_;
        o.stdin_text = stdin_text;
        auto r = run_program(argv, o);
        // Kept for the secrecy test, which also sees the runs made during SetUp because they come
        // through here.
        outputs_.push_back(r.out);
        outputs_.push_back(r.err);
        return r;
    }

    run_result context(const std::string& item, const std::string& selection) {
        return host({"context", item, "--select", selection});
    }

    // Methods of the requests since the last clear: "GET auth.getMobileSession", "POST track.love".
    std::vector<std::string> requests() {
        std::vector<std::string> out;
        for (const auto& line : standin_->log()) {
            // Skips the seven characters of "method=" and stops at the next "&" or space, so "POST
            // /2.0/ method=track.love&..." becomes "POST track.love". A line without a method is
            // given "?".
            size_t at = line.find("method=");
            std::string method = at == std::string::npos ? "?" : line.substr(at + 7);
            method = method.substr(0, method.find_first_of("& "));
            out.push_back(line.substr(0, line.find(' ')) + " " + method);
        }
        standin_->clear_log();
        return out;
    }

    // Declared before standin_, so it is destroyed later and the fixtures object outlives the
    // process using its directory.
    test::standin_files files_;
    std::unique_ptr<test::standin_process> standin_;
    temp_dir dir_;
    std::string profile_;
    std::string log_file_;
    run_options options_;
    std::vector<std::string> outputs_;
};

TEST_F(TrackActionsE2E, EachVerbChangesTheAccount) {
    const std::string track = artist + "\t" + title;
    struct step {
        const char* item;
        const char* method;
        const char* line;
        std::vector<std::string> loved;
        std::vector<std::string> banned;
    };
    const step steps[] = {
        {"Last.fm Love Track", "track.love", "successfully loved", {track}, {}},
        {"Last.fm Unlove Track", "track.unlove", "successfully unloved", {}, {}},
        {"Last.fm Ban Track", "track.ban", "successfully banned", {}, {track}},
        {"Last.fm Unban Track", "track.unban", "successfully unbanned", {}, {}},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.item);
        auto r = context(s.item, artist + " - " + title);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(lines_of(r.err), std::vector<std::string>{"foo_mixdrift: " + std::string(s.line) +
                                                            " '" + title + "' by '" + artist + "'"});
        // Each step is a new host process and signs in again, so the session request comes before
        // every write.
        EXPECT_EQ(requests(), (std::vector<std::string>{"GET auth.getMobileSession",
                                                        std::string("POST ") + s.method}));
        EXPECT_EQ(standin_->loved("alice"), s.loved);
        EXPECT_EQ(standin_->banned("alice"), s.banned);
    }
}

TEST_F(TrackActionsE2E, FailureLines) {
    struct failure {
        const char* what;
        const char* fault;  // empty: none
        const char* line;   // after "foo_mixdrift: failed to love track: "
        std::vector<std::string> requests;
        std::string host_line;  // the start of the host's line on what failed
    };
    // When the session request brings no usable reply, the action ends there and the write is not
    // sent.
    const std::vector<std::string> session_only = {"GET auth.getMobileSession"};
    const std::vector<std::string> both = {"GET auth.getMobileSession", "POST track.love"};
    // The total counts the requests made: one if the session fails, two if the session succeeds
    // and the write then fails. A session reply cut short counts as failed but the write still
    // follows and fails as well, hence "2 of 2" in that row.
    const std::string one_failed = "mixdrift-host: 1 of 1 downloads failed: ";
    const std::string write_failed = "mixdrift-host: 1 of 2 downloads failed: ";
    const failure failures[] = {
        {"session dropped", "kind=drop&method=auth.getMobileSession",
         "authentication failed: empty reply", session_only, one_failed},
        {"session not XML", "kind=notxml&method=auth.getMobileSession",
         "authentication failed: empty reply", session_only, one_failed + "not a Last.fm reply"},
        // Cut short after the status: no session key, which the service then refuses.
        {"session cut short", "kind=truncate&method=auth.getMobileSession",
         "error: Invalid session key - Please re-authenticate", both,
         "mixdrift-host: 2 of 2 downloads failed: reply cut short ("},
        {"write not XML", "kind=notxml&method=track.love", "empty reply", both,
         write_failed + "not a Last.fm reply"},
        // The HTTP client fails, sending or reading: a failed action, not a crash.
        {"write dropped", "kind=drop&method=track.love", "empty reply", both, write_failed},
        {"write cut short", "kind=truncate&method=track.love", "empty reply", both,
         write_failed + "reply cut short ("},
        {"write answered with an HTML page", "kind=http500&method=track.love", "empty reply", both,
         write_failed + "HTTP status 500"},
    };
    for (const failure& f : failures) {
        SCOPED_TRACE(f.what);
        // Set for this row and cleared at its end, so the next row meets its own fault alone.
        ASSERT_TRUE(standin_->fault(f.fault));
        auto r = context("Last.fm Love Track", "/music/lithium.flac");
        EXPECT_EQ(r.exit_code, 1) << r.err;
        auto lines = lines_of(r.err);
        // Three lines in a fixed order: the cause, the track it concerned, and the host's summary
        // of the failed requests.
        ASSERT_EQ(lines.size(), 3u) << r.err;
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2),
                  (std::vector<std::string>{"foo_mixdrift: failed to love track: " + std::string(f.line),
                                            "foo_mixdrift: failed to love 'Lithium' by 'Nirvana'"}));
        // Compares the start only, because what follows can be the transport's own wording.
        EXPECT_EQ(lines[2].substr(0, f.host_line.size()), f.host_line);
        EXPECT_EQ(requests(), f.requests);
        standin_->clear_faults();
    }

    // A user the service does not know is refused at the session.
    set_user("mallory");
    standin_->clear_log();
    auto r = context("Last.fm Ban Track", "Nirvana - Lithium");
    EXPECT_EQ(r.exit_code, 1);
    // The service did answer here, so the host speaks of a refused request with the service's
    // error code, not of a failed download.
    EXPECT_EQ(lines_of(r.err),
              (std::vector<std::string>{
                  "foo_mixdrift: failed to ban track: authentication failed: possibly wrong "
                  "username/password",
                  "foo_mixdrift: failed to ban 'Lithium' by 'Nirvana'",
                  "mixdrift-host: Last.fm refused 1 of 1 requests: error 4 (Authentication Failed - "
                  "You do not have permissions to access the service)"}));
    EXPECT_EQ(requests(), session_only);
}

TEST_F(TrackActionsE2E, NoSecretInAnyOutputOrLog) {
    // A success, an action with a damaged session reply and a listing, so that error messages are
    // searched as well as ordinary ones.
    context("Last.fm Love Track", "/music/lithium.flac");
    standin_->fault("kind=truncate&method=auth.getMobileSession");
    context("Last.fm Unlove Track", "/music/lithium.flac");
    host({"context", "--list", "--select", "/music/lithium.flac"});
    std::string log = read_all(log_file_);
    // These three checks come before the search for secrets: they show that signed requests were
    // logged with the masked fields present, so an empty log cannot pass.
    ASSERT_TRUE(contains(log, "POST /2.0/ method=track.love")) << log;
    EXPECT_TRUE(contains(log, "&api_sig=***&sk=***")) << log;
    EXPECT_TRUE(contains(log, "&authToken=***&")) << log;
    for (const char* secret : {signing_secret, digest, password}) {
        EXPECT_FALSE(contains(log, secret)) << secret;
        EXPECT_FALSE(contains(standin_->output(), secret)) << secret;
    }
    // The signing key travels in requests, as the service wants; it is never printed.
    for (const std::string& text : outputs_)
        for (const char* secret : {signing_key, signing_secret, digest, password})
            EXPECT_FALSE(contains(text, secret)) << secret << " in " << text;
}

TEST_F(TrackActionsE2E, RunStartsAPlaylistJobAndWaitsForIt) {
    // The playlist is read by a separate process straight afterwards, so the command must not
    // return before the job has stored it.
    auto r = host({"run", "Last.fm Top Tracks/alice/Over Last Week"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto shown = host({"playlist", "show", "'alice' Top Tracks"});
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    auto rows = lines_of(shown.out);
    // Two of the three chart entries are in the library; the missing one leaves no gap or empty
    // row.
    ASSERT_EQ(rows.size(), 2u) << shown.out;
    EXPECT_TRUE(contains(rows[0], "\tNirvana\tLithium\t/music/lithium.flac\t")) << rows[0];
    EXPECT_TRUE(contains(rows[1], "\t" + artist + "\t" + title + "\t")) << rows[1];
    EXPECT_EQ(requests(), std::vector<std::string>{"GET user.getTopTracks"});

    // By GUID: the same command.
    EXPECT_EQ(host({"run", "{96F90695-A739-4FF0-A3CD-32D8896EF7EA}"}).exit_code, 0);
    EXPECT_EQ(requests(), std::vector<std::string>{"GET user.getTopTracks"});

    // One letter differs from a real command. The name is refused with a suggestion and no job
    // starts, as the empty request list at the end confirms.
    auto wrong = host({"run", "Last.fm Top Tracks/alice/Over Last Weak"});
    EXPECT_EQ(wrong.exit_code, 1);
    EXPECT_TRUE(contains(wrong.err, "no main-menu command 'Last.fm Top Tracks/alice/Over Last Weak'"));
    EXPECT_TRUE(contains(wrong.err, "Nearest entries:\n  Last.fm Top Tracks/alice/Over Last Week\n"))
        << wrong.err;
    EXPECT_TRUE(requests().empty());
}

TEST_F(TrackActionsE2E, ContextStartsAPlaylistJobFromTheFirstSelectedTrack) {
    // The name is typed in lower case, and the second track is selected by its path. The captions
    // below must come from the first of the two.
    auto list = host({"context", "--list", "--select", "nirvana - lithium", "--select",
                      "/music/come.flac"});
    ASSERT_EQ(list.exit_code, 0) << list.err;
    auto rows = lines_of(list.out);
    ASSERT_EQ(rows.size(), 7u) << list.out;
    // A row is the item's GUID, its group and its caption, separated by tabs.
    EXPECT_EQ(rows[0], "{F6551356-F794-472F-A374-B984C6B03205}\tLast.fm\tLast.fm 'Nirvana' Top Tracks");
    EXPECT_EQ(rows[3], "{C39006DD-54F0-41C0-B562-88B68A18747C}\tLast.fm\tLast.fm Love 'Lithium' By 'Nirvana'");

    // The second track is by another artist, so a single request for the first track's artist
    // shows which one the job used.
    auto r = host({"context", "{F6551356-F794-472F-A374-B984C6B03205}", "--select",
                   "Nirvana - Lithium", "--select", "/music/dont.flac"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto shown = host({"playlist", "show", "'Nirvana' Top Tracks"});
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    auto tracks = lines_of(shown.out);
    ASSERT_EQ(tracks.size(), 2u) << shown.out;
    // The chart's order, not the order of import or selection.
    EXPECT_TRUE(contains(tracks[0], "\tCome As You Are\t")) << tracks[0];
    EXPECT_TRUE(contains(tracks[1], "\tLithium\t")) << tracks[1];
    EXPECT_EQ(requests(), std::vector<std::string>{"GET artist.getTopTracks"});

    // A playlist position selects as well.
    auto again = host({"context", "Last.fm Love Track", "--select", "playlist:'Nirvana' Top Tracks:2"});
    EXPECT_TRUE(contains(again.err, "successfully loved 'Lithium' by 'Nirvana'")) << again.err;

    // One selection of each form that matches nothing: a name, a path and a playlist position.
    for (const char* nothing : {"Nobody - Nothing", "/music/none.flac", "playlist:'Nirvana' Top Tracks:3"}) {
        auto bad = host({"context", "Last.fm Love Track", "--select", nothing});
        EXPECT_EQ(bad.exit_code, 1) << nothing;
        EXPECT_TRUE(contains(bad.err, "mixdrift-host: context: ")) << bad.err;
    }
    // The track is valid here, so the unknown item is what fails. The message offers a real item
    // with its GUID, the same one the listing showed in its fourth row.
    auto unknown = host({"context", "Last.fm Hug Track", "--select", "/music/come.flac"});
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_TRUE(contains(unknown.err, "{C39006DD-54F0-41C0-B562-88B68A18747C}  Last.fm Love Track"))
        << unknown.err;
}

}  // namespace
}  // namespace mxd::e2e
