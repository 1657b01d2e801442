// The real lastfm-standin binary, driven over HTTP as the module and the tests use it.
#include "support/standin.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/testdata.h"

namespace {

using namespace std::chrono_literals;
using mxd::test::standin_files;
using mxd::test::standin_process;
using form = std::map<std::string, std::string>;

// Sent by feed() unless a test passes another key. The suite's process gets no --api-key option,
// so it accepts this one by default.
const std::string feed_key = "0123456789abcdef0123456789abcdef";
// Goes into the signing-keys file together with the secret. Requests carry the key in the open,
// while the secret only enters the hash that sign() makes.
const std::string signing_key = "fedcba9876543210fedcba9876543210";
const std::string signing_secret = "00112233445566778899aabbccddeeff";
// The replies compared against it must begin with this text byte for byte, newline included.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// Lower-case MD5 in hex. The digest has 16 bytes and each gives two digits, high half first, so
// 0x4f becomes "4f" and the result is 32 characters long.
std::string md5hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0f];
    }
    return out;
}

// The users file stores this digest in place of the password, and the login token is a second hash
// over the user name and this text.
const std::string password_digest = md5hex("correct horse");

// Parameters sorted by name, each name followed by its value, then the secret.
std::string sign(const form& fields, const std::string& secret) {
    // std::map iterates in name order, which gives the sorting the signature needs. Fields
    // api_key=k and method=m with secret s hash the text "api_keykmethodms". An api_sig already
    // present is skipped, so a signed form can be signed again after a change.
    std::string text;
    for (const auto& [name, value] : fields)
        if (name != "api_sig") text += name + value;
    return md5hex(text + secret);
}

// Only values are percent-encoded, the names being plain words. Signatures are taken over the raw
// values, so sign() has to work on the form and not on this text.
std::string encode(const form& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += name + "=" + httplib::detail::encode_query_param(value);
    }
    return out;
}

// The whole reply is compared with this, so its line breaks count. The message goes in as it
// stands, without XML escaping.
std::string error_body(int code, const std::string& message) {
    return declaration + "<lfm status=\"failed\">\n<error code=\"" + std::to_string(code) + "\">" +
           message + "</error></lfm>";
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The search resumes one character after each hit, so overlapping matches would count too. The
// tags counted here cannot overlap themselves.
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The first capture of every match of pattern in text.
std::vector<std::string> captures(const std::string& text, const std::string& pattern) {
    // The pattern needs one capture group. Matches come out in text order, which lets callers
    // compare the result with a list as well as count it.
    std::vector<std::string> out;
    std::regex re(pattern);
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
        out.push_back((*it)[1]);
    return out;
}

// Differs from the overall list only in its type attribute, which is enough to show which of the
// two fixtures answered.
const std::string top_tracks_7day = declaration +
                                    "<lfm status=\"ok\">\n<toptracks user=\"alice\" "
                                    "type=\"7day\">\n</toptracks>\n</lfm>\n";
const std::string top_tracks_overall = declaration +
                                       "<lfm status=\"ok\">\n<toptracks user=\"alice\" "
                                       "type=\"overall\">\n</toptracks>\n</lfm>\n";
// Has no XML declaration, so an equal reply shows that a fixture is served unchanged, with nothing
// put in front.
const std::string top_tags =
    "<lfm status=\"ok\"><toptags><tag><name>rock</name></tag></toptags></lfm>";

// One process serves the whole suite. Faults and the log are cleared before each test, but the
// users' loved and banned lists are not, so a test that changes them must leave them fit for the
// next or compare against a snapshot.
class StandinTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The files come first because their paths go on the command line of the process started
        // at the end.
        files_ = std::make_unique<standin_files>();
        // Registered with a period as well as without. A request for a period that has no fixture
        // of its own gets the plain one.
        files_->add_fixture("user.getTopTracks", "alice", top_tracks_7day, "7day");
        files_->add_fixture("user.getTopTracks", "alice", top_tracks_overall);
        // Fixture keys are plain text even with a slash, an ampersand or spaces. The requests send
        // the same key percent-encoded.
        files_->add_fixture("artist.getTopTracks", "AC/DC & Friends",
                            "<lfm status=\"ok\">acdc</lfm>");
        // For a track the key is artist, " - ", title, put together from two request parameters.
        files_->add_fixture("track.getSimilar", "Nirvana - Lithium",
                            "<lfm status=\"ok\">lithium</lfm>");
        // "index" is the key for a method called without a subject parameter.
        files_->add_fixture("tag.getTopTags", "index", top_tags);
        files_->add_fixture("user.getFriends", "a+b.c", "<lfm status=\"ok\">friends</lfm>");
        files_->add_fixture("user.getNeighbours", "x y", "<lfm status=\"ok\">neighbours</lfm>");
        files_->add_fixture("user.getRecentTracks", "Bj\xC3\xB6rk",
                            "<lfm status=\"ok\">recent</lfm>");
        // The three tracks differ in white space, one even inside the tag as "<track >", so paging
        // cannot rely on a single spelling of the element.
        files_->add_fixture("user.getLovedTracks", "three",
                            "<lfm status=\"ok\"><lovedtracks user=\"three\">\n"
                            "<track><name>First</name></track>\n"
                            "<track>\n<name>Second</name>\n</track>\n"
                            "<track ><name>Third</name></track>\n</lovedtracks></lfm>");
        // An empty list is a case of its own in the paging test, which expects page 0 of 0.
        files_->add_fixture("user.getLovedTracks", "none",
                            "<lfm status=\"ok\"><lovedtracks user=\"none\"></lovedtracks></lfm>");
        // The shared test data is optional. Without it this fixture is left out and the test that
        // needs it skips itself.
        if (std::string dir = testdata_dir(); !dir.empty())
            files_->add_fixture(
                "user.getLovedTracks", "jnunemaker",
                read_file(dir + "/lastfm/rockstar__user_getLovedTracks_jnunemaker.xml"));
        // One pair on a line, key and secret separated by a space, with a comment line above that
        // the reader has to skip.
        std::string keys = files_->write_file(
            "signing-keys", "# key secret\n" + signing_key + " " + signing_secret + "\n");
        // Each test that changes a user's lists has a user of its own.
        std::string users = files_->write_file(
            "users", "alice " + password_digest + "\nbob " + password_digest + "\n");
        // The path is kept so that a test can read the log file itself, apart from what log()
        // returns.
        log_path_ = files_->write_file("requests.log", "");
        standin_ = std::make_unique<standin_process>(
            std::vector<std::string>{"--fixtures", files_->fixtures_dir(), "--signing-keys-file",
                                     keys, "--users-file", users, "--generate-loved", "many=2500",
                                     "--synthetic-similar", "3", "--log", log_path_});
    }
    static void TearDownTestSuite() {
        // The process goes before the files it was started with, so it is not left running on
        // fixtures and a log whose owner is gone.
        standin_.reset();
        files_.reset();
    }
    void SetUp() override {
        // If starting the process threw, standin_ is still null. The fatal check makes each test
        // fail here with a message, before its body can dereference the pointer.
        ASSERT_NE(standin_, nullptr) << "the stand-in did not start";
        ASSERT_TRUE(standin_->clear_faults());
        ASSERT_TRUE(standin_->clear_log());
    }

    // A new client for each call, so no connection or setting carries over between requests. The
    // fault tests pass a shorter read time-out to keep waiting brief.
    static httplib::Client client(std::chrono::milliseconds read_timeout = 5s) {
        httplib::Client c("127.0.0.1", standin_->port());
        c.set_connection_timeout(2s);
        c.set_read_timeout(read_timeout);
        return c;
    }
    // GET /2.0/?method=<query>&api_key=<key>
    static httplib::Result feed(const std::string& query, const std::string& key = feed_key) {
        // The query is appended as it stands, so callers must percent-encode its values. The log
        // test relies on this order too, with the method first and the key last.
        return client().Get(("/2.0/?method=" + query + "&api_key=" + key).c_str());
    }
    static httplib::Result session_request(const form& fields) {
        return client().Get(("/2.0/?" + encode(fields)).c_str());
    }
    static httplib::Result write_request(const form& fields) {
        // Track actions travel in the body of a POST, whereas session requests put the same kind
        // of fields into the URL of a GET.
        return client().Post("/2.0/", encode(fields), "application/x-www-form-urlencoded");
    }
    // Builds a login that succeeds for a user in the users file. For another name the signature is
    // still right, so the refusal can only come from the user or token.
    static form signed_session_fields(const std::string& user = "alice") {
        form f{{"method", "auth.getMobileSession"},
               {"username", user},
               {"authToken", md5hex(user + password_digest)},
               {"api_key", signing_key}};
        // Signed last, because the signature covers each field already in the form.
        f["api_sig"] = sign(f, signing_secret);
        return f;
    }
    // Returns an empty string when the login fails or the reply does not hold exactly one key, so
    // a caller has to check before signing with it.
    static std::string new_session_key() {
        auto res = session_request(signed_session_fields());
        if (!res || res->status != 200) return {};
        auto keys = captures(res->body, "<key>([0-9a-f]{32})</key>");
        return keys.size() == 1 ? keys[0] : std::string{};
    }
    static form signed_action_fields(const std::string& method, const std::string& sk,
                                     const std::string& artist, const std::string& title) {
        form f{{"method", method},
               {"track", title},
               {"artist", artist},
               {"api_key", signing_key},
               {"sk", sk}};
        // The session key is covered by the signature as well, so replacing sk afterwards means
        // signing again.
        f["api_sig"] = sign(f, signing_secret);
        return f;
    }

    static inline std::unique_ptr<standin_files> files_;
    static inline std::unique_ptr<standin_process> standin_;
    static inline std::string log_path_;
};

TEST_F(StandinTest, ServesFixturesByMethodAndKey) {
    // Queries are written already encoded, since feed() does not do it: AC%2FDC%20%26%20Friends
    // has to reach the fixture registered as "AC/DC & Friends".
    struct fixture_case {
        const char* query;
        std::string body;
    } cases[] = {
        {"user.getTopTracks&user=alice&period=7day", top_tracks_7day},
        {"user.getTopTracks&user=alice&period=overall", top_tracks_overall},  // no per-period file
        {"user.getTopTracks&user=alice", top_tracks_overall},
        {"artist.getTopTracks&artist=AC%2FDC%20%26%20Friends", "<lfm status=\"ok\">acdc</lfm>"},
        {"track.getSimilar&track=Lithium&artist=Nirvana", "<lfm status=\"ok\">lithium</lfm>"},
        {"tag.getTopTags", top_tags},
        {"user.getFriends&user=a%2Bb.c", "<lfm status=\"ok\">friends</lfm>"},
        {"user.getNeighbours&user=x%20y&limit=10", "<lfm status=\"ok\">neighbours</lfm>"},
        {"user.getRecentTracks&user=Bj%C3%B6rk&limit=50", "<lfm status=\"ok\">recent</lfm>"},
        // As the service does, a tag nobody used is an empty list, not an error.
        {"tag.getTopTracks&tag=no%20one%27s",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\">\n<toptracks "
         "tag=\"no one's\" total=\"0\"></toptracks>\n</lfm>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto res = feed(c.query);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->body, c.body);
    }
}

TEST_F(StandinTest, ErrorRepliesCarryTheServiceCodeAndStatus) {
    // In these rows code 6 comes with HTTP status 404 and the others with 400. The feed key in
    // capitals is refused like an unknown one, so the case of a key matters.
    struct error_case {
        const char* query;
        std::string key;
        int status;
        int code;
        const char* message;
    } cases[] = {
        {"user.getTopTracks&user=nobody&period=7day", feed_key, 404, 6, "User not found"},
        {"user.getLovedTracks&user=nobody", feed_key, 404, 6, "User not found"},
        {"artist.getSimilar&artist=Nobody", feed_key, 404, 6,
         "The artist you supplied could not be found"},
        {"user.getTopTracks", feed_key, 404, 6,
         "Invalid parameters - Your request is missing a required parameter"},
        {"user.getTopTracks&user=alice", "not-a-key", 400, 10,
         "Invalid API key - You must be granted a valid key by last.fm"},
        {"user.getTopTracks&user=alice", "0123456789ABCDEF0123456789ABCDEF", 400, 10,
         "Invalid API key - You must be granted a valid key by last.fm"},
        {"no.suchMethod", feed_key, 400, 3,
         "Invalid Method - No method with that name in this package"},
        // Track actions are POST only.
        {"track.love&track=a&artist=b", signing_key, 400, 3,
         "Invalid Method - No method with that name in this package"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto res = feed(c.query, c.key);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->body, error_body(c.code, c.message));
    }
}

TEST(StandinKeys, ConfiguredFeedKeysReplaceTheDefault) {
    standin_files files;
    files.add_fixture("tag.getTopTags", "index", top_tags);
    const std::string configured = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    // Uses a process of its own, because the accepted keys are fixed on the command line and the
    // suite's process must keep the default one.
    standin_process standin({"--fixtures", files.fixtures_dir(), "--api-key", configured});
    httplib::Client c("127.0.0.1", standin.port());
    auto accepted = c.Get(("/2.0/?method=tag.getTopTags&api_key=" + configured).c_str());
    auto refused = c.Get(("/2.0/?method=tag.getTopTags&api_key=" + feed_key).c_str());
    ASSERT_TRUE(accepted && refused);
    EXPECT_EQ(accepted->body, top_tags);
    EXPECT_EQ(refused->status, 400);
    EXPECT_NE(refused->body.find("<error code=\"10\">"), std::string::npos);
}

TEST(StandinKeys, SigningKeysCanComeFromTheEnvironment) {
    const std::string key = "22222222222222222222222222222222",
                      secret = "33333333333333333333333333333333";
    // The variable must be set before the process starts, as a child gets its environment at that
    // moment. It is removed right after, so processes started later do not inherit it.
    setenv("MIXDRIFT_STANDIN_SIGNING_KEYS", (key + ":" + secret).c_str(), 1);
    standin_process standin;
    unsetenv("MIXDRIFT_STANDIN_SIGNING_KEYS");
    form f{{"method", "auth.getMobileSession"},
           {"username", "nobody"},
           {"authToken", md5hex("x")},
           {"api_key", key}};
    // Signed with the secret from the environment. A pair that was not picked up would give a key
    // or signature error in place of code 4.
    f["api_sig"] = sign(f, secret);
    httplib::Client c("127.0.0.1", standin.port());
    auto res = c.Get(("/2.0/?" + encode(f)).c_str());
    ASSERT_TRUE(res);
    // Key and signature pass; only the unknown user is refused.
    EXPECT_EQ(
        res->body,
        error_body(4, "Authentication Failed - You do not have permissions to access the service"));
}

TEST_F(StandinTest, LovedTracksArePagedWithTheServiceAttributes) {
    // Page counts round up: 2500 tracks at 1000 a page make 3 pages, the last starting at track
    // 2001 with 500 left. A page past the end is empty but keeps its number, a missing limit means
    // 50, and an empty list reports page 0 although page 1 was asked for.
    struct page_case {
        const char* query;
        const char* attributes;  // of <lovedtracks>
        size_t tracks;
        const char* first;  // name of the first track on the page
    } cases[] = {
        {"user=many&limit=1000&page=1",
         "user=\"many\" page=\"1\" perPage=\"1000\" totalPages=\"3\" total=\"2500\"", 1000,
         "Loved Track 1"},
        {"user=many&limit=1000&page=3",
         "user=\"many\" page=\"3\" perPage=\"1000\" totalPages=\"3\" total=\"2500\"", 500,
         "Loved Track 2001"},
        {"user=many&limit=1000&page=4",
         "user=\"many\" page=\"4\" perPage=\"1000\" totalPages=\"3\" total=\"2500\"", 0, ""},
        {"user=many", "user=\"many\" page=\"1\" perPage=\"50\" totalPages=\"50\" total=\"2500\"",
         50, "Loved Track 1"},
        {"user=three&limit=2&page=2",
         "user=\"three\" page=\"2\" perPage=\"2\" totalPages=\"2\" total=\"3\"", 1, "Third"},
        {"user=none&limit=1000&page=1",
         "user=\"none\" page=\"0\" perPage=\"1000\" totalPages=\"0\" total=\"0\"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto res = feed(std::string("user.getLovedTracks&") + c.query);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_TRUE(res->body.starts_with(declaration + "<lfm status=\"ok\">\n"));
        EXPECT_NE(res->body.find(std::string("<lovedtracks ") + c.attributes + ">"),
                  std::string::npos);
        // Allows white space inside and after the opening tag, as the fixture for "three" has
        // both.
        auto names = captures(res->body, "<track\\s*>\\s*<name>([^<]*)</name>");
        EXPECT_EQ(names.size(), c.tracks);
        // Closing tags are counted apart from the names, so a track cut off at a page boundary
        // would show.
        EXPECT_EQ(count_of(res->body, "</track>"), c.tracks);
        // An empty page has no first name to look at.
        if (!names.empty()) {
            EXPECT_EQ(names[0], c.first);
        }
    }
}

TEST_F(StandinTest, PagesOfARealLovedListHoldEveryTrackOnce) {
    std::string dir = testdata_dir();
    if (dir.empty()) GTEST_SKIP() << "shared testdata folder not found (MIXDRIFT_TESTDATA)";
    std::string real = read_file(dir + "/lastfm/rockstar__user_getLovedTracks_jnunemaker.xml");
    auto expected = captures(real, "<track>\\s*<name>([^<]*)</name>");
    // The page numbers below are worked out from exactly 50 tracks, so a different list must stop
    // the test here.
    ASSERT_EQ(expected.size(), 50u);
    std::vector<std::string> paged;
    // With 20 on a page, 50 tracks fall into pages of 20, 20 and 10.
    for (int page = 1; page <= 3; ++page) {
        auto res =
            feed("user.getLovedTracks&user=jnunemaker&limit=20&page=" + std::to_string(page));
        ASSERT_TRUE(res);
        EXPECT_NE(res->body.find("totalPages=\"3\" total=\"50\""), std::string::npos);
        for (auto& name : captures(res->body, "<track>\\s*<name>([^<]*)</name>"))
            paged.push_back(name);
    }
    // Comparing the joined pages in order catches a track repeated, lost or moved at a page
    // boundary.
    EXPECT_EQ(paged, expected);
}

TEST_F(StandinTest, SyntheticSimilarTracksAreFreshAtEachLevel) {
    // No fixture exists for this song, so the answer is made up: three tracks, named by adding /1
    // to /3 to the title and artist asked for.
    auto level1 = feed("track.getSimilar&track=Song&artist=Band");
    ASSERT_TRUE(level1);
    EXPECT_EQ(level1->status, 200);
    EXPECT_EQ(captures(level1->body, "<track>\\s*<name>([^<]*)</name>"),
              (std::vector<std::string>{"Song/1", "Song/2", "Song/3"}));
    EXPECT_EQ(captures(level1->body, "<artist>\\s*<name>([^<]*)</name>"),
              (std::vector<std::string>{"Band/1", "Band/2", "Band/3"}));

    // Asking for one of the made-up tracks extends its name again, so Song/2 leads to Song/2/1. A
    // recursive search thus meets new names at each level.
    auto level2 = feed("track.getSimilar&track=Song%2F2&artist=Band%2F2");
    ASSERT_TRUE(level2);
    EXPECT_EQ(captures(level2->body, "<track>\\s*<name>([^<]*)</name>"),
              (std::vector<std::string>{"Song/2/1", "Song/2/2", "Song/2/3"}));
}

TEST_F(StandinTest, MobileSessionThenTrackActionsChangeTheUsersLists) {
    auto res = session_request(signed_session_fields());
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_NE(res->body.find("<lfm status=\"ok\">"), std::string::npos);
    EXPECT_NE(res->body.find("<name>alice</name>"), std::string::npos);
    EXPECT_NE(res->body.find("<subscriber>0</subscriber>"), std::string::npos);
    auto keys = captures(res->body, "<key>([0-9a-f]{32})</key>");
    ASSERT_EQ(keys.size(), 1u);
    std::string sk = keys[0];
    // sk is the older of the two keys from here on, so the actions below also show that a second
    // login does not end the first session.
    EXPECT_NE(new_session_key(), sk) << "every session gets a fresh key";

    // Ampersand, plus, spaces and slash are characters that need encoding in a form. They have to
    // come back unchanged for the signature to match and for the list to show them.
    const std::string title = "Rock & Roll + More", artist = "AC/DC";
    const std::string ok_body = declaration + "<lfm status=\"ok\">\n</lfm>";
    // An ASSERT in here only leaves the lambda, so the test goes on with its next step after a
    // failed action.
    auto act = [&](const std::string& method, const std::string& a, const std::string& t) {
        auto r = write_request(signed_action_fields(method, sk, a, t));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << method << ": " << r->body;
        EXPECT_EQ(r->body, ok_body) << method;
    };
    act("track.love", artist, title);
    act("track.love", "Band", "Song");
    // Form bodies may carry a space as '+'.
    form plus_spaces = signed_action_fields("track.love", sk, "Band", "Two Words");
    // The signature was made over "Two Words", but the title is now sent by hand as Two+Words. The
    // request passes only if the plus is decoded before the signature is checked.
    plus_spaces.erase("track");
    auto r = client().Post("/2.0/", encode(plus_spaces) + "&track=Two+Words",
                           "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, ok_body);
    act("track.ban", "Noise", "Static");
    EXPECT_EQ(
        standin_->loved("alice"),
        (std::vector<std::string>{"AC/DC\tRock & Roll + More", "Band\tSong", "Band\tTwo Words"}));
    // An entry reads artist, tab, title. The ban must land in this list and leave the loved one
    // alone.
    EXPECT_EQ(standin_->banned("alice"), (std::vector<std::string>{"Noise\tStatic"}));
    act("track.unlove", artist, title);
    act("track.unban", "Noise", "Static");
    EXPECT_EQ(standin_->loved("alice"),
              (std::vector<std::string>{"Band\tSong", "Band\tTwo Words"}));
    EXPECT_TRUE(standin_->banned("alice").empty());
    // Takes back the last two loves, since alice's lists outlive this test.
    act("track.unlove", "Band", "Song");
    act("track.unlove", "Band", "Two Words");
}

TEST_F(StandinTest, SignedCallsAreRefusedAsTheServiceRefusesThem) {
    std::string sk = new_session_key();
    ASSERT_FALSE(sk.empty());
    // Compared with a snapshot and not with an empty list, so the test does not depend on what ran
    // before it.
    auto loved_before = standin_->loved("alice");
    const std::string other_key = "11111111111111111111111111111111";
    // Takes the form by value, so the original stays as it was. sign() ignores the old api_sig,
    // which makes signing an already signed form correct.
    auto resign = [](form f, const std::string& secret) {
        f["api_sig"] = sign(f, secret);
        return f;
    };
    // post selects the way the form is sent: as the body of a POST for track actions, or in a GET
    // query for sessions.
    struct refusal_case {
        const char* label;
        form fields;
        bool post;
        int code;
        const char* message;
    };
    form session = signed_session_fields();
    form love = signed_action_fields("track.love", sk, "Band", "Song");
    // Keeps the signature made for the old title, which is the error this case is about. The other
    // altered forms are signed again so that only their intended error remains.
    form tampered_love = love;
    tampered_love["track"] = "Other Song";
    form bad_token = session;
    bad_token["authToken"] = md5hex("alice");  // no password digest applied yet
    form other_session_key = love;
    // Has the form of a session key, 32 hex digits, so it is refused for being unknown and not for
    // its shape.
    other_session_key["sk"] = std::string(32, 'e');
    form unknown_key_session = session, unknown_key_love = love;
    // These forms are signed with a known secret, yet the expected code is 10 and not 13: an
    // unknown key is reported before the signature.
    unknown_key_session["api_key"] = unknown_key_love["api_key"] = other_key;
    const char* bad_sig = "Invalid method signature supplied";
    const char* bad_api_key = "Invalid API key - You must be granted a valid key by last.fm";
    const char* auth_failed =
        "Authentication Failed - You do not have permissions to access the service";
    refusal_case cases[] = {
        {"session signed with another secret", resign(session, std::string(32, '0')), false, 13,
         bad_sig},
        {"session with an unknown api key", resign(unknown_key_session, signing_secret), false, 10,
         bad_api_key},
        {"session with a wrong token", resign(bad_token, signing_secret), false, 4, auth_failed},
        {"session for an unknown user", signed_session_fields("mallory"), false, 4, auth_failed},
        {"love with a field changed after signing", tampered_love, true, 13, bad_sig},
        {"love with an unknown api key", resign(unknown_key_love, signing_secret), true, 10,
         bad_api_key},
        {"love with an unknown session key", resign(other_session_key, signing_secret), true, 9,
         "Invalid session key - Please re-authenticate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto res = c.post ? write_request(c.fields) : session_request(c.fields);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400);
        EXPECT_EQ(res->body, error_body(c.code, c.message));
    }
    EXPECT_EQ(standin_->loved("alice"), loved_before) << "a refused action changes nothing";
}

TEST_F(StandinTest, LogHoldsEveryRequestButNoSecret) {
    form session = signed_session_fields("bob");
    auto res = session_request(session);
    ASSERT_TRUE(res && res->status == 200);
    // at(0) throws if the reply holds no key, which fails the test at once instead of going on
    // with an empty one.
    std::string sk = captures(res->body, "<key>([0-9a-f]{32})</key>").at(0);
    form love = signed_action_fields("track.love", sk, "Band", "Song & Dance");
    ASSERT_TRUE(write_request(love));
    ASSERT_TRUE(feed("user.getTopTracks&user=a%20b&period=7day"));

    auto lines = standin_->log();
    // SetUp emptied the log, so just the three requests above may be in it.
    ASSERT_EQ(lines.size(), 3u);
    // The signed requests list their parameters by name because encode() walks a map, while the
    // feed request keeps the order it was written in. The api key stays readable; signature, token
    // and session key become ***.
    EXPECT_EQ(lines[0], "GET /2.0/?api_key=" + signing_key +
                            "&api_sig=***&authToken=***&method=auth.getMobileSession&username=bob");
    EXPECT_EQ(lines[1],
              "POST /2.0/ api_key=" + signing_key +
                  "&api_sig=***&artist=Band&method=track.love&sk=***&track=Song%20%26%20Dance");
    EXPECT_EQ(lines[2],
              "GET /2.0/?method=user.getTopTracks&user=a%20b&period=7day&api_key=" + feed_key);

    std::string file = read_file(log_path_);
    // Covers values sent in requests, the session key from the reply, and two that the process
    // knows only from its own files.
    for (const std::string& secret : {session.at("authToken"), session.at("api_sig"), sk,
                                      love.at("api_sig"), signing_secret, password_digest}) {
        EXPECT_EQ(file.find(secret), std::string::npos);
        for (const auto& line : lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    // An empty log file would pass the search for secrets too, so one known line has to be found
    // in it.
    EXPECT_NE(file.find(lines[2]), std::string::npos);

    ASSERT_TRUE(standin_->clear_log());
    EXPECT_TRUE(standin_->log().empty());
}

TEST_F(StandinTest, EachFaultKindIsSeenByAClient) {
    const std::string target =
        "/2.0/?method=user.getTopTracks&user=alice&period=7day&api_key=" + feed_key;
    // Couples a fault description with the client-side effect it must have. check receives a
    // client that the loop has just created.
    struct fault_case {
        const char* fault;
        std::function<void(httplib::Client&)> check;
        bool until_cleared = false;  // a redirect loop keeps looping for its URL
    };
    // Makes the check for faults that end in a transport error. target is captured by reference
    // because it lives as long as the test; error is a parameter that is gone when the check runs,
    // so it is copied.
    auto expect_error = [&](httplib::Error error) {
        return [&target, error](httplib::Client& c) {
            auto res = c.Get(target.c_str());
            EXPECT_FALSE(res);
            EXPECT_EQ(res.error(), error);
        };
    };
    fault_case cases[] = {
        {"kind=truncate", expect_error(httplib::Error::Read)},
        {"kind=drop", expect_error(httplib::Error::Read)},
        {"kind=stall&ms=10000",
         expect_error(httplib::Error::Read)},  // the client's time-out ends it
        {"kind=redirect-loop",
         [&](httplib::Client& c) {
             // The client follows redirects only when told to. Here it must keep following until
             // its own limit stops it.
             c.set_follow_location(true);
             auto res = c.Get(target.c_str());
             EXPECT_EQ(res.error(), httplib::Error::ExceedRedirectCount);
         },
         true},
        {"kind=redirect",
         [&](httplib::Client& c) {
             // Without following, the 302 itself is visible, and its Location must be the full
             // form of the very URL that was asked for.
             auto res = c.Get(target.c_str());
             ASSERT_TRUE(res);
             EXPECT_EQ(res->status, 302);
             EXPECT_EQ(res->get_header_value("Location"), standin_->base_url() + target);
             auto again = c.Get(target.c_str());  // the same URL, now without the fault
             ASSERT_TRUE(again);
             EXPECT_EQ(again->body, top_tracks_7day);
         }},
        {"kind=http500",
         [&](httplib::Client& c) {
             auto res = c.Get(target.c_str());
             ASSERT_TRUE(res);
             EXPECT_EQ(res->status, 500);
             EXPECT_TRUE(res->get_header_value("Content-Type").starts_with("text/html"));
             EXPECT_NE(res->body.find("<html>"), std::string::npos);
         }},
        {"kind=notxml",
         [&](httplib::Client& c) {
             auto res = c.Get(target.c_str());
             ASSERT_TRUE(res);
             EXPECT_EQ(res->status, 200);
             EXPECT_FALSE(res->body.empty());
             EXPECT_EQ(res->body.find('<'), std::string::npos);
         }},
        {"kind=big",
         [&](httplib::Client& c) {
             size_t bytes = 0;
             std::string head, tail;
             // Receives the body in pieces so that it is never held whole. head keeps the first
             // 200 bytes. tail is cut back to its last 200 whenever it passes 1000, which leaves
             // enough to judge the end.
             auto res = c.Get(target.c_str(), [&](const char* data, size_t n) {
                 if (head.size() < 200) head.append(data, std::min(n, 200 - head.size()));
                 tail.append(data, n);
                 if (tail.size() > 1000) tail.erase(0, tail.size() - 200);
                 bytes += n;
                 return true;
             });
             ASSERT_TRUE(res);
             // The transfer itself completes with at least 50 million bytes, but the list and the
             // root element are never closed. The fault lies in the XML, not in the connection.
             EXPECT_GE(bytes, 50'000'000u);
             EXPECT_TRUE(head.starts_with(declaration + "<lfm status=\"ok\">\n<toptracks"));
             EXPECT_NE(tail.find("</track>"), std::string::npos);
             EXPECT_EQ(tail.find("</toptracks>"), std::string::npos);
             EXPECT_EQ(tail.find("</lfm>"), std::string::npos);
         }},
        {"kind=deep",
         [&](httplib::Client& c) {
             auto res = c.Get(target.c_str());
             ASSERT_TRUE(res);
             // One million elements opened and closed, meant to be one inside the other. Each of
             // the first two opening tags is padded with 13 spaces to 16 bytes, and the closing
             // tags at the end have no padding.
             EXPECT_EQ(count_of(res->body, "<e>"), 1'000'000u);
             EXPECT_EQ(count_of(res->body, "</e>"), 1'000'000u);
             const std::string padded_open = "<e>" + std::string(13, ' ');
             EXPECT_TRUE(res->body.starts_with(declaration + "<lfm status=\"ok\">\n" +
                                               padded_open + padded_open));
             EXPECT_TRUE(res->body.ends_with("</e></e>\n</lfm>"));
         }},
        {"kind=delay&ms=300",
         [&](httplib::Client& c) {
             // A steady clock does not jump with the system time, so the measured wait cannot come
             // out too short.
             auto start = std::chrono::steady_clock::now();
             auto res = c.Get(target.c_str());
             ASSERT_TRUE(res);
             EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
             EXPECT_EQ(res->body, top_tracks_7day);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // Limited to one method, which is the one target asks for.
        ASSERT_TRUE(standin_->fault(std::string(c.fault) + "&method=user.getTopTracks"));
        // 500 ms lies between the two waits in the table: long enough for the 300 ms delay to be
        // answered, short enough to give up on the 10 second stall.
        auto http = client(500ms);
        c.check(http);
        // A redirect loop is not used up by one request, so it has to be cleared before a normal
        // reply can be expected.
        if (c.until_cleared) {
            ASSERT_TRUE(standin_->clear_faults());
        }
        // Each fault was for one request: the next one is served normally.
        auto next = client().Get(target.c_str());
        ASSERT_TRUE(next);
        EXPECT_EQ(next->body, top_tracks_7day);
        ASSERT_TRUE(standin_->clear_faults());
    }
}

TEST_F(StandinTest, FaultsMatchByMethodOrPathForTheirCount) {
    // Gives -1 when there was no reply at all, which matches none of the expected statuses.
    auto status_of = [](const std::string& query) {
        auto res = feed(query);
        return res ? res->status : -1;
    };
    // The count goes down only for matching requests: the tag request in between is served and
    // uses up neither of the two.
    ASSERT_TRUE(standin_->fault("kind=http500&method=user.getTopTracks&count=2"));
    EXPECT_EQ(status_of("tag.getTopTags"), 200);
    EXPECT_EQ(status_of("user.getTopTracks&user=alice"), 500);
    EXPECT_EQ(status_of("user.getTopTracks&user=alice"), 500);
    EXPECT_EQ(status_of("user.getTopTracks&user=alice"), 200);

    // The description is itself a query string, so the equals sign inside the path text is written
    // %3D. A count of 0 keeps the fault until it is cleared, as three failures in a row show.
    ASSERT_TRUE(standin_->fault("kind=http500&path=period%3D7day&count=0"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(status_of("user.getTopTracks&user=alice&period=7day"), 500);
    EXPECT_EQ(status_of("user.getTopTracks&user=alice&period=overall"), 200);
    ASSERT_TRUE(standin_->clear_faults());
    EXPECT_EQ(status_of("user.getTopTracks&user=alice&period=7day"), 200);

    // Three descriptions that must be turned down: an unknown kind, a time that is not a number,
    // and no kind at all.
    EXPECT_FALSE(standin_->fault("kind=melt"));
    EXPECT_FALSE(standin_->fault("kind=delay&ms=soon"));
    EXPECT_FALSE(standin_->fault("method=user.getTopTracks"));
}

TEST_F(StandinTest, StalledRepliesDoNotHoldUpOtherRequests) {
    ASSERT_TRUE(standin_->clear_log());
    ASSERT_TRUE(standin_->fault("kind=stall&ms=20000&method=user.getTopTracks&count=0"));
    std::vector<std::thread> stalled;
    // Sized in advance, so each thread writes only its own element and no lock is needed.
    std::vector<httplib::Error> errors(20, httplib::Error::Success);
    std::atomic<size_t> given_up{0};
    for (size_t i = 0; i < errors.size(); ++i)
        stalled.emplace_back([&errors, &given_up, i] {
            // Waits 3 seconds, far less than the 20 second stall, so these requests end by the
            // client's time-out and the test stays short.
            auto res = client(3000ms).Get(
                ("/2.0/?method=user.getTopTracks&user=alice&api_key=" + feed_key).c_str());
            errors[i] = res.error();
            // Counted after the error is stored. Still zero after the other reply means that none
            // of the stalled clients had finished by then.
            ++given_up;
        });
    // The stand-in logs a request before it stalls the reply: once all 20 are in the log, each
    // holds a worker.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Polls up to a deadline, so a process that takes on fewer requests at once makes the test
    // fail and not hang.
    while (standin_->log().size() < errors.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    // Not fatal, because leaving the test here would destroy threads that are not joined and end
    // the whole program.
    EXPECT_EQ(standin_->log().size(), errors.size());
    auto other = client(2000ms).Get(("/2.0/?method=tag.getTopTags&api_key=" + feed_key).c_str());
    // Answered while every stalled request was still waiting.
    EXPECT_EQ(given_up.load(), 0u);
    // Joined before the first fatal check, and before errors is read.
    for (auto& t : stalled) t.join();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->body, top_tags);
    for (auto e : errors) EXPECT_EQ(e, httplib::Error::Read);
}

TEST(StandinProcess, CommandLineFaultAndDelayAndACleanStop) {
    standin_files files;
    files.add_fixture("tag.getTopTags", "index", top_tags);
    files.add_fixture("user.getTopTracks", "alice", top_tracks_overall);
    // This fault comes from the command line and has count 0, so it applies from the first request
    // on. The delay is a separate option that holds back ordinary replies.
    standin_process standin({"--fixtures", files.fixtures_dir(), "--fault",
                             "kind=http500&method=tag.getTopTags&count=0", "--delay", "200"});
    // The output must be exactly this one line, with the port the process really listens on.
    EXPECT_EQ(standin.output(), "listening on 127.0.0.1:" + std::to_string(standin.port()) + "\n");
    httplib::Client c("127.0.0.1", standin.port());
    for (int i = 0; i < 2; ++i) {
        auto res = c.Get(("/2.0/?method=tag.getTopTags&api_key=" + feed_key).c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 500);
    }
    auto start = std::chrono::steady_clock::now();
    auto res = c.Get(("/2.0/?method=user.getTopTracks&user=alice&api_key=" + feed_key).c_str());
    ASSERT_TRUE(res);
    // Only a lower bound is checked, since a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_EQ(res->body, top_tracks_overall);
    // An idle keep-alive connection is open; SIGTERM still ends the process at once and cleanly.
    EXPECT_EQ(standin.stop(), 0);
}

TEST(StandinProcess, IdleExitEndsAForgottenStandin) {
    // No request is ever sent, so the idle time starts running at once.
    standin_process standin({"--idle-exit", "1"});
    // The expected value is an exit code of 0. An empty optional would not equal it, so a process
    // that has to be waited for in vain fails the test.
    EXPECT_EQ(standin.wait_exit(5000), std::optional<int>(0));
}

TEST(StandinProcess, BadOptionsStopTheStartWithAnError) {
    // Each row spoils one option: a fault of unknown kind, a user without a proper digest, two
    // paths that do not exist, and an option that is not known.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--fault", "kind=melt"},
             {"--user", "alice:not-a-digest"},
             {"--signing-keys-file", "/nonexistent/keys"},
             {"--fixtures", "/nonexistent/fixtures"},
             {"--no-such-option", "1"},
         }) {
        SCOPED_TRACE(args[0]);
        // The failure must surface from the constructor, so a test with a mistyped option stops
        // there and does not go on without a server.
        EXPECT_THROW(standin_process{args}, std::runtime_error);
    }
}

}  // namespace
