// prefs through the real host and module against the stand-in: a user name and a password from
// stdin applied, the new user and top tags in the next run's menu, the password and its digest
// nowhere in what the host prints or stores.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e_support/process.h"
#include "support/standin.h"

namespace mxd::e2e {
namespace {

constexpr const char* api_key = "0123456789abcdef0123456789abcdef";
constexpr const char* password = "hunter2";
constexpr const char* password_digest = "2ac2aa29a81a83c2ef5261b4c41a1278";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every byte of every file under dir.
std::string all_bytes(const std::string& dir) {
    std::string bytes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return bytes;
}

class PrefsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // Three tags, so that the apply test can expect "top tags fetched: 3" and find the same
        // three names in the menu.
        files_.add_fixture(
            "tag.getTopTags", "index",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\"><toptags>"
            "<tag><name>rock</name><count>9</count></tag>"
            "<tag><name>drum and bass</name><count>5</count></tag>"
            "<tag><name>jazz</name><count>2</count></tag></toptags></lfm>");
        standin_ = std::make_unique<test::standin_process>(
            std::vector<std::string>{"--fixtures", files_.fixtures_dir()});
        options_.env["MIXDRIFT_ENDPOINT_BASE"] = standin_->base_url();
        options_.env["MIXDRIFT_API_KEY"] = api_key;
        profile_ = dir_.path() + "/profile";
    }

    run_result host(std::vector<std::string> args, const std::string& stdin_text = "") {
        std::vector<std::string> argv = {host_binary(), "--profile", profile_};
        argv.insert(argv.end(), args.begin(), args.end());
        // Works on a copy, so the stdin text of one call does not carry over into the next.
        run_options o = options_;
        o.stdin_text = stdin_text;
        return run_program(argv, o);
    }

    // Declared before standin_ and therefore destroyed after it, so the fixtures object outlives
    // the process that was given its directory.
    test::standin_files files_;
    std::unique_ptr<test::standin_process> standin_;
    temp_dir dir_;
    std::string profile_;
    run_options options_;
};

TEST_F(PrefsCommand, PasswordFromStdinIsAppliedAndTheMenuFollows) {
    // The label is typed in lower case on purpose. The limit of 5 is below the lower bound and is
    // raised to 10, yet the run still exits 0, unlike text that is not a number.
    auto r = host({"prefs", "--set", "last.fm user=alice", "--set", "Tracks Feed Limit=5",
                   "--password-stdin", "--apply"},
                  std::string(password) + "\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "\n  Tracks Feed Limit: 5 -> 10\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "\n  Last.fm Password: new password stored\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "\n  top tags fetched: 3\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "Last.fm User :                          alice\n")) << r.out;
    // The page shows a character count instead of the password: "hunter2" has seven characters.
    EXPECT_TRUE(contains(r.out, "Last.fm Password :                      7 characters\n"));
    EXPECT_TRUE(contains(r.out, "Tracks Feed Limit :                     10\n"));
    EXPECT_TRUE(contains(r.out, "\nstate: shows the stored settings\n")) << r.out;
    auto requests = standin_->log();
    // Applying the new user sends exactly one request, the one for the top tags.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(contains(requests[0], "method=tag.getTopTags")) << requests[0];

    auto menu = host({"menu"});
    ASSERT_EQ(menu.exit_code, 0) << menu.err;
    EXPECT_TRUE(contains(menu.out, "\n  alice/ {")) << menu.out;
    // The tag searches start at this position, so the same text earlier in the menu cannot satisfy
    // them.
    size_t top_tags = menu.out.find("Top Tags/ {");
    ASSERT_NE(top_tags, std::string::npos) << menu.out;
    EXPECT_NE(menu.out.find("\n    rock {", top_tags), std::string::npos);
    EXPECT_NE(menu.out.find("\n    drum and bass {", top_tags), std::string::npos);
    EXPECT_NE(menu.out.find("\n    jazz {", top_tags), std::string::npos);

    // The next opening shows the placeholder; nothing shows or stores the secret.
    auto again = host({"prefs"});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_TRUE(contains(again.out, "Last.fm Password :                      7 characters\n"));
    // Standard output and error of all three runs are searched for both the password and its
    // digest. The stored files are searched for the plain password.
    for (const auto& text : {r.out, r.err, menu.out, menu.err, again.out, again.err}) {
        EXPECT_FALSE(contains(text, password)) << text;
        EXPECT_FALSE(contains(text, password_digest)) << text;
    }
    EXPECT_FALSE(contains(all_bytes(profile_), password));
}

TEST_F(PrefsCommand, ABadEditChangesNothing) {
    // Sets the user that must survive all the refusals below, and sends the single request counted
    // at the end of the test.
    ASSERT_EQ(host({"prefs", "--set", "Last.fm User=alice", "--apply"}).exit_code, 0);
    struct row {
        std::vector<std::string> args;
        const char* message;
    };
    // Apart from the row with a line break in the user name, each row puts a valid change to bob
    // before the bad edit. If edits were applied one at a time, bob would be stored before the
    // error was found.
    const row rows[] = {
        {{"--set", "Last.fm User=bob", "--set", "No Such Box=1", "--apply"},
         "no control 'No Such Box'"},
        {{"--set", "Last.fm User=bob", "--set", "Prefer longest tracks=1", "--apply"},
         "'Prefer longest tracks' is a radio button"},
        {{"--set", "Last.fm User=bob", "--set", "1013=on", "--apply"}, "is a check box"},
        {{"--set", "Last.fm User=bob", "--check", "1001=on", "--apply"}, "is a box"},
        {{"--set", "Last.fm User=bob", "--set", "Last.fm Password=hunter3", "--apply"},
         "use --password-stdin"},
        {{"--set", "Last.fm User=bob", "--check", "1013=maybe", "--apply"}, "on or off"},
        {{"--set", "Last.fm User=a\nb", "--apply"},
         "'Last.fm User' is a single-line box: its text cannot hold a line break"},
        {{"--set", "Last.fm User=bob", "--set", "1010=rock\r", "--apply"}, "single-line box"},
    };
    for (const row& r : rows) {
        std::vector<std::string> args = {"prefs"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        auto result = host(args);
        // A refused edit exits with 2, while the missing password further down exits with 1.
        EXPECT_EQ(result.exit_code, 2) << r.message;
        EXPECT_TRUE(contains(result.err, r.message)) << result.err;
        // The refusal must not repeat the password that was typed on the command line.
        EXPECT_FALSE(contains(result.err + result.out, "hunter3"));
    }
    // No password line on stdin: nothing is changed either.
    auto empty = host({"prefs", "--set", "Last.fm User=bob", "--password-stdin", "--apply"});
    EXPECT_EQ(empty.exit_code, 1);
    auto shown = host({"prefs"});
    EXPECT_TRUE(contains(shown.out, "Last.fm User :                          alice\n"))
        << shown.out;
    // Still just the request from the first apply: neither the refused edits nor the missing
    // password led to another fetch.
    EXPECT_EQ(standin_->log().size(), 1u);
}

// A number box takes digits only: blanks around them make the text no number, which reads as 0
// and is raised to the lower bound; the correction says so and prefs exits 1.
TEST_F(PrefsCommand, NumberBoxesTakeDigitsOnly) {
    auto blank = host({"prefs", "--set", "Tracks Feed Limit= 50", "--apply"});
    EXPECT_EQ(blank.exit_code, 1) << blank.err;
    // The two spaces after the colon are the separator and the blank that was typed, so the
    // message quotes the text unchanged.
    EXPECT_TRUE(contains(blank.out, "\n  Tracks Feed Limit:  50 is not a number; -> 10\n"))
        << blank.out;
    EXPECT_TRUE(contains(blank.out, "Tracks Feed Limit :                     10\n")) << blank.out;

    auto digits = host({"prefs", "--set", "Similar Artists Feed Limit=050", "--set",
                        "Top Tags Feed Limit=50", "--apply"});
    EXPECT_EQ(digits.exit_code, 0) << digits.err;
    // "050" is all digits and reads as 50, so it is no error, but the rewritten text is reported.
    EXPECT_TRUE(contains(digits.out, "\n  Similar Artists Feed Limit: 050 -> 50\n")) << digits.out;
    // "50" needs no rewriting and gets no such line. The page's own row has a space before its
    // colon, so it does not match this search.
    EXPECT_FALSE(contains(digits.out, "Top Tags Feed Limit: 50")) << digits.out;
    EXPECT_TRUE(contains(digits.out, "Top Tags Feed Limit :                   50\n")) << digits.out;
}

}  // namespace
}  // namespace mxd::e2e
