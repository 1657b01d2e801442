// The signed track actions through the test host's fake HTTP: the session request, the signed
// POST, every failure line, and that no secret reaches the console.
#include "lastfm/track_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deployment.h"
#include "sdk/module/cfg_var.h"
#include "sdk/services/http_client.h"
#include "settings.h"
#include "support/test_host.h"
#include "unit/lastfm/feed_test_fixture.h"

namespace mxd::test {
namespace {

using lastfm::track_action;

// SetUp feeds these constants to the code through the environment and the settings, and the tests
// build the expected requests from the same ones. Changing the key, the secret or the digest means
// recomputing the hashes below.
constexpr const char* base = "http://ws.test";
// Thirty-two lower-case hex digits. The signing key test further down expects the same key in
// upper case to be refused.
constexpr const char* signing_key = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
constexpr const char* signing_secret = "0fabf4db4fc9e28984e52b5d08b5f9df";
// The password setting holds this digest, not the password itself; the token is the md5 of the
// user name followed by it.
constexpr const char* digest = "5eb65d433a752f20d1da4eb86c784c8a";  // md5hex("secret")
// The code learns this value only from the session reply, so finding it in the sk field of the
// POST proves that the reply was read.
constexpr const char* session_key = "d580d57f32848f5dcf574d1ce18d78b2";

// Computed by hand (md5 of the concatenations) for user "alice" and the values above.
constexpr const char* alice_token = "15cc5d7346e11cf15b78e4d71df66a8e";
// Signs the session request, while love_sig2 signs the POST. Each signature covers the parameters
// of its own request, so the two differ.
constexpr const char* alice_sig1 = "97db488c42e23c2a3ecccdcea05717c2";
// track.love of "Fish & Chips + Peas" by "The Band" with session_key.
constexpr const char* love_sig2 = "75fa4f6d505561b08b038c7720c1ec2c";

// The status is a parameter so that a test can vary its letter case; the rest of the reply stays a
// valid session for alice.
std::string session_reply(const std::string& status = "ok") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"" + status +
           "\">\n<session>\n<name>alice</name>\n<key>" + session_key +
           "</key>\n<subscriber>0</subscriber>\n</session>\n</lfm>\n";
}
// The lfm element holds nothing but a line end, so the status attribute alone has to make the
// action succeed.
const std::string write_ok = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\">\n</lfm>\n";
// The inner markup goes in unescaped, which lets a test choose how many error elements the reply
// has: none, one or two. It serves as a refused session as well as a refused write.
std::string write_failed(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"failed\">" + inner + "</lfm>";
}

// Gives each test a fake host, valid signing values, the user alice and a handler that lets both
// requests succeed. A test then overrides only the part it is about, and TearDown puts the global
// settings and the environment back.
class TrackActions : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the cfg_ assignments below, because TearDown restores the settings from
        // this copy.
        settings_ = cfg_write_stream();
        env_.set("MIXDRIFT_ENDPOINT_BASE", base);
        env_.set("MIXDRIFT_SIGNING_API_KEY", signing_key);
        env_.set("MIXDRIFT_SIGNING_SECRET", signing_secret);
        // Has to follow the three env_.set calls so that the deployment values are taken from
        // them.
        deployment_reload();
        cfg_lastfm_user = "alice";
        cfg_lastfm_password = digest;
        answer(session_reply(), write_ok);
    }
    void TearDown() override {
        cfg_read_stream(settings_);
        env_.restore();
        // Reloads after the environment is restored; in the other order the test's signing values
        // would stay loaded for later tests.
        deployment_reload();
    }

    // GETs (the session) get session, POSTs get write.
    void answer(http_answer session, http_answer write) {
        // Captures both answers by value, since the handler runs long after the parameters of this
        // call are gone. It tells the two requests apart by verb only, so the URL is left for the
        // tests to check.
        host_.http_handler = [session, write](const http_call& c) {
            return c.verb == "GET" ? session : write;
        };
    }
    void answer(const std::string& session, const std::string& write) {
        answer(http_answer{io_result::ok, session}, http_answer{io_result::ok, write});
    }

    bool love(const std::string& title = "Fish & Chips + Peas",
              const std::string& artist = "The Band") {
        // An abort callback that does not signal an abort, so a false result comes from the
        // requests or the settings.
        abort_callback_dummy never;
        return lastfm::love_track(title, artist, never);
    }

    test_host host_;
    scoped_env env_;

private:
    std::string settings_;
};

TEST_F(TrackActions, SignsTheSessionAndTheWriteAsTheServiceChecks) {
    ASSERT_TRUE(love());
    auto calls = host_.http_calls();
    // An ASSERT, because the lines below index both calls. The session must come first: the POST
    // needs its key.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].verb, "GET");
    // Comparing the whole URL fixes the order of the parameters as well as their values.
    EXPECT_EQ(calls[0].url, std::string(base) +
                                "/2.0/?method=auth.getMobileSession&username=alice&authToken=" +
                                alice_token + "&api_key=" + signing_key + "&api_sig=" + alice_sig1);
    EXPECT_EQ(calls[1].verb, "POST");
    EXPECT_EQ(calls[1].url, std::string(base) + "/2.0/");
    // Title and artist exactly as given, in the service's field order.
    std::vector<std::pair<std::string, std::string>> form = {
        {"method", "track.love"},  {"track", "Fish & Chips + Peas"}, {"artist", "The Band"},
        {"api_key", signing_key},  {"api_sig", love_sig2},           {"sk", session_key}};
    // Compares pairs in order and unescaped: the ampersand and the plus sign reach the HTTP client
    // as typed.
    EXPECT_EQ(calls[1].form, form);
    // Success is silent; the failure tests below rely on the console holding failure lines only.
    EXPECT_TRUE(host_.console_lines().empty());
}

TEST_F(TrackActions, EachVerbPostsItsMethod) {
    struct verb_case {
        track_action action;
        const char* method;
    };
    for (auto [action, method] : {verb_case{track_action::love, "track.love"},
                                  verb_case{track_action::unlove, "track.unlove"},
                                  verb_case{track_action::ban, "track.ban"},
                                  verb_case{track_action::unban, "track.unban"}}) {
        SCOPED_TRACE(method);
        // The host's call log keeps growing through the loop, so the new requests are counted from
        // here. Two per action means that each action asks for its own session instead of reusing
        // the last one.
        size_t before = host_.http_calls().size();
        abort_callback_dummy never;
        EXPECT_TRUE(lastfm::run_track_action(action, "T", "A", never));
        auto calls = host_.http_calls();
        ASSERT_EQ(calls.size(), before + 2);
        EXPECT_EQ(calls.back().form.at(0), (std::pair<std::string, std::string>("method", method)));
    }
}

TEST_F(TrackActions, UserNameIsEscapedInTheUrlButSignedRaw) {
    cfg_lastfm_user = "a b&c#d";
    ASSERT_TRUE(love());
    auto url = host_.http_calls().at(0).url;
    // The space, ampersand and number sign become %20, %26 and %23 in the URL, while the token and
    // the signature are the hashes of the raw name. Signing the escaped form would change both
    // values.
    EXPECT_NE(url.find("&username=a%20b%26c%23d&authToken=e0cbfc271de8d2ad8ef3791c72268045&"),
              std::string::npos)
        << url;
    EXPECT_NE(url.find("&api_sig=46a06098ecba2dd81f5020445cb7f411"), std::string::npos) << url;
}

TEST_F(TrackActions, EmptyDigestGivesTheTokenOfTheNameAlone) {
    cfg_lastfm_password = "";
    answer(write_failed("<error code=\"4\">Authentication Failed</error>"), write_ok);
    EXPECT_FALSE(love());
    auto calls = host_.http_calls();
    // The handler would accept a write, so a single call shows that a refused session stops the
    // action before the POST.
    ASSERT_EQ(calls.size(), 1u);
    // With nothing after the user name this is simply the md5 of "alice".
    EXPECT_NE(calls[0].url.find("&authToken=6359fe4d014f50804dda57451d22a469&"), std::string::npos);
    EXPECT_EQ(host_.console_lines(),
              std::vector<std::string>{"foo_mixdrift: failed to love track: authentication failed: "
                                       "possibly wrong username/password"});
}

TEST_F(TrackActions, StatusComparesWithoutCase) {
    answer(session_reply("OK"), "<lfm status=\"Ok\"></lfm>");
    EXPECT_TRUE(love());
    EXPECT_TRUE(host_.console_lines().empty());
}

// Every failure of the table, for every verb: the exact line and the requests made.
TEST_F(TrackActions, FailureLines) {
    struct failure_case {
        const char* what;
        http_answer session;
        http_answer write;
        const char* line;  // "%v" stands for the verb
        // 1 when the action ends at the session, 2 when the POST was made too.
        size_t requests;
    };
    const http_answer ok_session{io_result::ok, session_reply()};
    // A session reply without an lfm element counts as empty, while one whose lfm lacks an ok
    // status counts as wrong credentials. For the write, exactly one error element supplies the
    // message, even an empty one ("error: "); none or two give "error: unknown".
    const failure_case cases[] = {
        {"empty session reply", {io_result::ok, ""}, {}, "authentication failed: empty reply", 1},
        {"session not XML", {io_result::ok, "Service Unavailable"}, {},
         "authentication failed: empty reply", 1},
        {"session without lfm", {io_result::ok, "<html><body>502</body></html>"}, {},
         "authentication failed: empty reply", 1},
        {"session transfer failed", {io_result::failed, ""}, {}, "authentication failed: empty reply",
         1},
        {"session refused",
         {io_result::ok, write_failed("<error code=\"4\">Invalid authentication token</error>")},
         {}, "authentication failed: possibly wrong username/password", 1},
        {"session lfm without attribute", {io_result::ok, "<lfm><session><key>k</key></session></lfm>"},
         {}, "authentication failed: possibly wrong username/password", 1},
        {"empty write reply", ok_session, {io_result::ok, ""}, "empty reply", 2},
        {"write reply not XML", ok_session, {io_result::ok, "oops"}, "empty reply", 2},
        {"one error element", ok_session,
         {io_result::ok, write_failed("<error code=\"13\">Invalid method signature supplied</error>")},
         "error: Invalid method signature supplied", 2},
        {"one empty error element", ok_session, {io_result::ok, write_failed("<error code=\"9\"/>")},
         "error: ", 2},
        {"no error element", ok_session, {io_result::ok, write_failed("")}, "error: unknown", 2},
        {"two error elements", ok_session,
         {io_result::ok, write_failed("<error code=\"1\">a</error><error code=\"2\">b</error>")},
         "error: unknown", 2},
        // An error of the HTTP client during the POST is a failed action, not a crash.
        {"POST failed", ok_session, {io_result::failed, ""}, "empty reply", 2},
        {"POST read failed", ok_session, {io_result::ok, write_ok, 200, "", io_result::failed},
         "empty reply", 2},
    };
    struct verb {
        track_action action;
        const char* word;
    };
    const verb verbs[] = {{track_action::love, "love"},
                          {track_action::unlove, "unlove"},
                          {track_action::ban, "ban"},
                          {track_action::unban, "unban"}};
    // Runs all 56 pairs of the 4 verbs and 14 cases, since the verb's word is part of each
    // expected line.
    for (const verb& v : verbs) {
        for (const failure_case& c : cases) {
            SCOPED_TRACE(std::string(v.word) + ": " + c.what);
            answer(c.session, c.write);
            // Cleared for each pair so that the comparison below sees exactly one line. The call
            // log is not cleared, hence the difference taken from before.
            host_.clear_console();
            size_t before = host_.http_calls().size();
            abort_callback_dummy never;
            EXPECT_FALSE(lastfm::run_track_action(v.action, "Title", "Artist", never));
            EXPECT_EQ(host_.console_lines(),
                      std::vector<std::string>{std::string("foo_mixdrift: failed to ") + v.word +
                                               " track: " + c.line});
            EXPECT_EQ(host_.http_calls().size() - before, c.requests);
        }
    }
}

TEST_F(TrackActions, NoHttpServiceAtTheSessionStep) {
    host_.remove_service(http_client::class_guid);
    EXPECT_FALSE(love());
    // Two lines: the missing service reports itself, and the session step then fails just as it
    // does for an empty reply.
    EXPECT_EQ(host_.console_lines(),
              (std::vector<std::string>{
                  "foo_mixdrift: unable to start http service",
                  "foo_mixdrift: failed to love track: authentication failed: empty reply"}));
}

TEST_F(TrackActions, NoHttpServiceAtTheWriteStep) {
    // The host loses its client between the session and the write.
    host_.http_handler = [this](const http_call&) {
        // Runs while the session request is being answered, so that request still succeeds and
        // only the POST finds no client.
        host_.remove_service(http_client::class_guid);
        return http_answer{io_result::ok, session_reply()};
    };
    EXPECT_FALSE(love());
    // Unlike at the session step, no "failed to love track" line follows here.
    EXPECT_EQ(host_.console_lines(),
              std::vector<std::string>{"foo_mixdrift: unable to start http service"});
    EXPECT_EQ(host_.http_calls().size(), 1u);
}

TEST_F(TrackActions, MissingOrMalformedSigningKeyMakesNoRequest) {
    // In order: no key, no secret, a key in upper case, and a secret of 16 digits instead of 32.
    for (auto [key, secret] : {std::pair<std::string, std::string>{"", signing_secret},
                               {signing_key, ""},
                               {"A1BA13C7DCAF8846544503BE9A28BE30", signing_secret},
                               {signing_key, "0f1e2d3c4b5a6978"}}) {
        SCOPED_TRACE(key + " / " + secret);
        env_.set("MIXDRIFT_SIGNING_API_KEY", key);
        env_.set("MIXDRIFT_SIGNING_SECRET", secret);
        // Setting an empty value still leaves the variable defined; unsetting it tests a variable
        // that is absent.
        if (key.empty()) ::unsetenv("MIXDRIFT_SIGNING_API_KEY");
        if (secret.empty()) ::unsetenv("MIXDRIFT_SIGNING_SECRET");
        deployment_reload();
        host_.clear_console();
        EXPECT_FALSE(love());
        auto lines = host_.console_lines();
        ASSERT_EQ(lines.size(), 1u);
        // rfind with position 0 matches only at the start, so this checks the prefix and leaves
        // the rest of the line free.
        EXPECT_EQ(lines[0].rfind("foo_mixdrift: no valid Last.fm signing key", 0), 0u) << lines[0];
        EXPECT_TRUE(host_.http_calls().empty());
    }
}

TEST_F(TrackActions, NoSecretInAnyConsoleLine) {
    answer(session_reply(), write_failed("<error code=\"13\">Invalid method signature supplied</error>"));
    EXPECT_FALSE(love());
    answer(write_failed("<error code=\"4\">x</error>"), write_ok);
    EXPECT_FALSE(love());
    auto lines = host_.console_lines();
    // One failure at the write and one at the session give a line each; without this check the
    // loop below could pass on an empty console.
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines)
        for (const char* secret : {signing_key, signing_secret, digest, alice_token, alice_sig1,
                                   love_sig2, session_key})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

}  // namespace
}  // namespace mxd::test
