// Ctrl-C during a stalled download: the job ends and the host exits at once, with the aborted
// job's playlist emptied (the download gave nothing). The signed calls and the top-tags fetch
// cannot be aborted; Ctrl-C ends the program at once there.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "reliability/support/module_requests.h"
#include "reliability/support/tour.h"

namespace mxd::reliability {
namespace {

using namespace std::chrono_literals;

// A stalled download gives up only after the client's 30 s stall time-out, and a Ctrl-C seen only
// between requests would wait that long. The bound tells those apart with room for a slow or
// loaded machine (the figures printed show the real times, well under a second when idle).
constexpr double bound_ms = 5000;
constexpr int rounds = 2;
constexpr unsigned seed = 20101016;

struct interrupted {
    exit_status status;
    double ms;  // from the signal to the end of the program
    std::string err;
};

// Starts the command with `method` stalled, sends SIGINT a random moment after the request
// reached the stand-in, and waits for the end.
interrupted interrupt_stalled(tour& t, const std::string& method,
                              const std::vector<std::string>& command, std::mt19937& random) {
    t.standin().clear_faults();
    t.standin().clear_log();
    if (!t.standin().fault("kind=stall&method=" + method + "&count=1"))
        throw std::runtime_error("the stand-in refused the fault");
    auto host = t.start_host(command);
    if (!t.wait_for_request(method, 1, 10s)) throw std::runtime_error(method + " was never requested");
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
    auto sent = std::chrono::steady_clock::now();
    host->send(SIGINT);
    auto status = host->wait(10s);
    if (!status) throw std::runtime_error("still running 10 s after SIGINT");
    return {*status, std::chrono::duration<double, std::milli>(host->ended_at() - sent).count(),
            host->err()};
}

TEST(AbortTiming, CtrlCEndsAStalledJobAtOnce) {
    tour t;
    std::mt19937 random(seed);
    std::vector<double> figures;
    for (int round = 0; round < rounds; ++round)
        for (const auto& r : feed_requests()) {
            if (!r.abortable) continue;
            SCOPED_TRACE(r.method);
            auto got = interrupt_stalled(t, r.method, r.command, random);
            figures.push_back(got.ms);
            // An aborted job makes run and context exit with 1, and says so.
            EXPECT_TRUE(got.status.exited && got.status.code == 1) << got.status.text();
            EXPECT_NE(got.err.find("aborted"), std::string::npos) << got.err;
            EXPECT_LT(got.ms, bound_ms);
            auto items = t.playlist(r.playlist);
            ASSERT_TRUE(items) << "no playlist " << r.playlist;
            EXPECT_TRUE(items->empty());
        }
    std::printf("[ figures  ] SIGINT to exit, stalled job downloads (seed %u, %d rounds): %s\n",
                seed, rounds, figures_ms(figures).c_str());
}

// The loops over users and artists take an abort inside a download as the end of the loop and
// finish normally; the host still tells the abort and exits with 1.
TEST(AbortTiming, CtrlCInsideALoopIsStillAnAbort) {
    tour t;
    std::mt19937 random(seed);
    const std::string selection = selected_track;
    struct loop_case {
        const char* method;  // a request of the loop, after the names request
        std::vector<std::string> command;
    };
    const loop_case cases[] = {
        {"user.getTopTracks", {"run", "Last.fm Top Tracks/demo_user's Friends/Overall"}},
        {"artist.getTopTracks",
         {"context", "Last.fm Similar Artists Top Tracks", "--select", selection}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        auto got = interrupt_stalled(t, c.method, c.command, random);
        EXPECT_TRUE(got.status.exited && got.status.code == 1) << got.status.text() << got.err;
        EXPECT_NE(got.err.find("mixdrift-host: job 'Generating Playlist...' aborted"),
                  std::string::npos)
            << got.err;
    }
}

TEST(AbortTiming, CtrlCEndsTheProgramDuringCallsThatCannotBeAborted) {
    tour t;
    std::mt19937 random(seed);
    const std::string selection = selected_track;
    struct blocking_call {
        const char* method;
        std::vector<std::string> command;
    };
    const blocking_call calls[] = {
        {"auth.getMobileSession", {"context", "Last.fm Love Track", "--select", selection}},
        {"track.love", {"context", "Last.fm Love Track", "--select", selection}},
        {"tag.getTopTags", {"prefs", "--apply"}},
    };
    std::vector<double> figures;
    for (const auto& c : calls) {
        SCOPED_TRACE(c.method);
        auto got = interrupt_stalled(t, c.method, c.command, random);
        figures.push_back(got.ms);
        EXPECT_TRUE(got.status.signal == SIGINT || (got.status.exited && got.status.code == 130))
            << got.status.text();
        EXPECT_LT(got.ms, bound_ms);
    }
    // Nothing half done: the next run sees the settings as they were.
    t.standin().clear_faults();
    auto settings = t.host({"settings"});
    EXPECT_EQ(settings.exit_code, 0) << settings.err;
    EXPECT_NE(settings.out.find("cfg_top_tags: 'indie|dream pop|post-rock|folk|electronic'"),
              std::string::npos)
        << settings.out;
    std::printf("[ figures  ] SIGINT to exit, stalled love and top-tags fetch: %s\n",
                figures_ms(figures).c_str());
}

}  // namespace
}  // namespace mxd::reliability
