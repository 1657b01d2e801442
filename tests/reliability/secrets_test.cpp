// The demo's tour with a known password, feed key, signing key and secret: no output of the
// host, no request line the stand-in logged, no text of the profile database, no environment
// the host changed, no process it started and no saved file holds a secret. The stand-in's log
// is the service's view: the feed and signing keys travel in the requests by design (they are
// API keys the service must see), so there only the password, its digest, the secret and
// session keys are looked for. Session keys are random and masked in that log, so every
// 32-hex-digit text the host prints counts as a leak. The command lines of the host and the
// stand-in are not searched: the test writes them itself.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "reliability/support/module_requests.h"
#include "reliability/support/tour.h"

namespace mxd::reliability {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every run of exactly 32 hex digits (an MD5 digest, a key, a session key).
std::set<std::string> hex32_runs(const std::string& text) {
    std::set<std::string> runs;
    size_t i = 0;
    while (i < text.size()) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
        if (i - start == 32) runs.insert(text.substr(start, 32));
    }
    return runs;
}

class Secrets : public ::testing::Test {
protected:
    static tour_setup known_secrets() {
        tour_setup s;
        s.password = "Tour p\u00e4ssword 1";
        s.feed_key = "f00dfeedf00dfeedf00dfeedf00dfeed";
        s.signing_key = "5151515151515151a1a1a1a1a1a1a1a1";
        s.signing_secret = "5ec2e75ec2e75ec2e75ec2e75ec2e700";
        return s;
    }

    // One host run to its end.
    void step(const std::vector<std::string>& args, const std::string& stdin_text = "") {
        ++steps_;
        auto host = t_.start_host(args, stdin_text);
        finish(*host, args);
    }

    // One host run whose request for `method` the stand-in holds: while it waits for the reply
    // (its secrets read, a session made), its environment and every process it started are
    // read; then the reply goes.
    void held_step(const std::string& method, const std::vector<std::string>& args,
                   const std::string& stdin_text = "") {
        ++steps_;
        auto requests = [&] {
            size_t n = 0;
            for (const auto& line : t_.standin().log())
                n += line.find("method=" + method) != std::string::npos;
            return n;
        };
        const size_t before = requests();
        ASSERT_TRUE(t_.standin().fault("kind=hold&method=" + method + "&count=1"));
        auto host = t_.start_host(args, stdin_text);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (requests() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        if (requests() > before) {
            ++held_;
            environments_.push_back(environment_of(host->pid()));
            for (pid_t child : descendants_of(host->pid())) {
                children_.push_back(command_line_of(child));
                environments_.push_back(environment_of(child));
            }
        }
        EXPECT_TRUE(t_.standin().release());
        finish(*host, args);
    }

    void finish(child_process& host, const std::vector<std::string>& args) {
        auto status = host.wait(60s);
        ASSERT_TRUE(status && status->exited) << "mixdrift-host " << args[0] << " did not end";
        outputs_.push_back(host.out());
        outputs_.push_back(host.err());
    }

    tour t_{known_secrets()};
    std::vector<std::string> outputs_;
    std::vector<std::string> environments_;  // of the held host runs and what they started
    std::vector<std::string> children_;      // command lines of what the held runs started
    size_t steps_ = 0, held_ = 0;
};

TEST_F(Secrets, NoSecretInOutputLogsDatabaseCommandLinesOrFiles) {
    const tour_setup& s = t_.setup();
    const std::string digest = md5_hex(s.password), sel = selected_track;
    const std::string xspf = t_.folder() + "/Tour.xspf", again = t_.folder() + "/Tour Again.xspf";
    const std::string m3u8 = t_.folder() + "/tour.m3u8";

    held_step("tag.getTopTags",
              {"prefs", "--set", "Last.fm User=" + s.user, "--password-stdin", "--set",
               "Similar Tracks Recursion Limit=1", "--apply"},
              s.password + "\n");
    step({"run", "Last.fm Top Tracks/demo_user/Overall"});
    step({"run", "Last.fm Top Tracks/Top Tags/indie"});
    step({"run", "Last.fm Top Tracks/demo_user's Neighbours/Overall"});
    step({"context", "--list", "--select", sel});
    held_step("track.getSimilar", {"context", "Last.fm Similar Tracks", "--select", sel});
    held_step("track.love", {"context", "Last.fm Love Track", "--select", sel});
    step({"context", "Last.fm Unlove Track", "--select", sel});
    // Failure lines of a cut session reply and of a refused one.
    ASSERT_TRUE(t_.standin().fault("kind=truncate&method=auth.getMobileSession&count=1"));
    step({"context", "Last.fm Ban Track", "--select", sel});
    ASSERT_TRUE(t_.standin().fault("kind=http500&method=track.unban&count=1"));
    step({"context", "Last.fm Unban Track", "--select", sel});
    step({"run", "Save To XSPF Playlist...", xspf});
    fs::copy_file(xspf, again);
    step({"run", "Load XSPF Playlist...", again});
    step({"playlists"});
    step({"playlist", "show", "Tour Again"});
    step({"playlist", "export", "Tour Again", m3u8});
    step({"settings"});
    step({"info"});
    step({"menu"});
    step({"menu", "--json"});
    step({"prefs"});

    // The tour did what it shows: a love reached the service, the files were written.
    auto log = t_.standin().log();
    size_t sessions = 0;
    for (const auto& line : log) sessions += line.find("auth.getMobileSession") != std::string::npos;
    EXPECT_EQ(sessions, 4u);
    ASSERT_TRUE(fs::exists(xspf) && fs::exists(m3u8));
    ASSERT_EQ(held_, 3u) << "not every held request reached the stand-in";

    const std::vector<std::string> secrets = {s.password, digest, s.signing_secret};
    const std::vector<std::string> keys = {s.feed_key, s.signing_key};

    for (const auto& text : t_.outputs()) outputs_.push_back(text);
    for (const auto& text : outputs_) {
        for (const auto& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << text;
        for (const auto& key : keys) EXPECT_EQ(text.find(key), std::string::npos) << text;
        EXPECT_TRUE(hex32_runs(text).empty()) << "a key-like text in:\n" << text;
    }

    // The service's log: API keys in the requests as the service wants them, nothing else.
    std::string service_text = read_all(t_.standin_log_file()) + t_.standin().output();
    for (const auto& line : log) service_text += line + "\n";
    EXPECT_NE(service_text.find("sk=***"), std::string::npos);
    for (const auto& secret : secrets) EXPECT_EQ(service_text.find(secret), std::string::npos);
    for (const auto& run : hex32_runs(service_text))
        EXPECT_TRUE(run == s.feed_key || run == s.signing_key) << run << " in the stand-in's log";

    // The environment holds the keys and the secret the test put there, and nothing the host
    // learnt; what it starts gets no secret or key on its command line.
    for (const auto& text : environments_) {
        for (const auto& secret : {s.password, digest}) EXPECT_EQ(text.find(secret), std::string::npos);
        for (const auto& run : hex32_runs(text))
            EXPECT_TRUE(run == s.feed_key || run == s.signing_key || run == s.signing_secret)
                << run << " in an environment";
    }
    for (const auto& line : children_) {
        for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
        for (const auto& key : keys) EXPECT_EQ(line.find(key), std::string::npos) << line;
    }

    // The database: the settings rows hold the digest (that is what it is for); no other text,
    // and no byte of the file, holds anything else secret.
    std::string dump = profile_dump(t_.profile());
    std::string texts;
    for (const auto& line : e2e::lines_of(dump))
        if (line.rfind("INSERT INTO setting_values", 0) != 0) texts += line + "\n";
    ASSERT_NE(texts.find("INSERT INTO tracks"), std::string::npos);
    for (const auto& secret : secrets) EXPECT_EQ(texts.find(secret), std::string::npos);
    EXPECT_TRUE(hex32_runs(texts).empty());
    const std::string raw = read_all(t_.profile() + "/profile.sqlite");
    for (const auto& run : hex32_runs(raw)) EXPECT_EQ(run, digest) << "in profile.sqlite";
    for (const auto& text : {s.password, s.signing_secret, s.feed_key, s.signing_key})
        EXPECT_EQ(raw.find(text), std::string::npos) << text;
    for (const auto& e : fs::directory_iterator(t_.profile()))
        EXPECT_EQ(e.path().filename(), "profile.sqlite") << "a file beside the profile";

    for (const auto& file : {xspf, again, m3u8}) {
        std::string text = read_all(file);
        EXPECT_FALSE(text.empty()) << file;
        for (const auto& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << file;
        EXPECT_TRUE(hex32_runs(text).empty()) << file;
    }
    std::printf("[ figures  ] secrets: %zu outputs, %zu stand-in log lines, %zu environments and "
                "%zu started processes of held runs, %zu bytes of profile, 3 saved files searched\n",
                outputs_.size(), log.size(), environments_.size(), children_.size(), raw.size());
}

}  // namespace
}  // namespace mxd::reliability
