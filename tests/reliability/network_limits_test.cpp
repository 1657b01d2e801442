// Time and rate of requests through the real mixdrift-host: a reply that drips keeps no command
// waiting beyond the whole-request limit, and the 5 requests a second hold for all processes of
// the user together. The rate applies to hosts other than this machine, so that test runs in a
// private mount namespace whose /etc/hosts gives a made-up name (under .test, which never
// resolves elsewhere) the address 127.0.0.1: every request still goes to the stand-in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "reliability/support/module_requests.h"
#include "reliability/support/tour.h"

namespace mxd::reliability {
namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// One byte every half second: a reply of a few kilobytes would take hours.
TEST(NetworkLimits, ADrippingReplyEndsAtTheWholeRequestLimit) {
    tour t;
    struct slow_call {
        const char* method;
        std::vector<std::string> command;
        const char* limit_text;  // --request-time 1: a feed 1 s, a signed call half of it
    };
    const slow_call calls[] = {
        {"user.getTopTracks", {"run", "Last.fm Top Tracks/demo_user/Overall"}, "within 1 s"},
        {"track.love", {"context", "Last.fm Love Track", "--select", selected_track}, "within 0.5 s"},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.method);
        ASSERT_TRUE(t.standin().fault(std::string("kind=drip&ms=500&method=") + c.method));
        std::vector<std::string> args = {"--request-time", "1"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        auto r = t.host(args, "", 30s);
        EXPECT_FALSE(r.timed_out) << "still waiting after 30 s";
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find(std::string("no whole reply ") + c.limit_text +
                             ", the longest a request may take"),
                  std::string::npos)
            << r.err;
        t.standin().clear_faults();
    }
}

std::vector<std::string> proxy_variables() {
    return {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
            "no_proxy", "NO_PROXY"};
}

TEST(NetworkLimits, FiveRequestsASecondForAllProcessesOfTheUser) {
    if (e2e::run_program({"/usr/bin/unshare", "-m", "/bin/true"}).exit_code != 0)
        GTEST_SKIP() << "no private mount namespace here (unshare -m failed)";
    tour t;
    const std::vector<std::string> friends = {"run", "Last.fm Top Tracks/demo_user's Friends/Overall"};
    ASSERT_EQ(t.host(friends).exit_code, 0);
    const size_t per_run = t.standin().log().size();
    ASSERT_GE(per_run, 2u);

    const std::string name = "lastfm-standin.test";
    const std::string hosts = t.folder() + "/hosts", runtime = t.folder() + "/runtime";
    std::ofstream(hosts) << "127.0.0.1 localhost\n127.0.0.1 " << name << "\n";
    ::mkdir(runtime.c_str(), 0700);
    e2e::run_options o;
    o.env = t.env();
    o.env["MIXDRIFT_ENDPOINT_BASE"] = "http://" + name + ":" + std::to_string(t.standin().port());
    o.env["XDG_RUNTIME_DIR"] = runtime;  // a bucket of this test's own, full at the start
    o.unset_env = proxy_variables();
    o.limit = 60s;
    constexpr int processes = 6;
    std::string runs;
    for (int i = 0; i < processes; ++i) {
        runs += "'" + e2e::host_binary() + "' --profile '" + t.profile() +
                "' run \"Last.fm Top Tracks/demo_user's Friends/Overall\" 2>/dev/null & ";
        runs += "p" + std::to_string(i) + "=$!; ";
    }
    for (int i = 0; i < processes; ++i)
        runs += "wait $p" + std::to_string(i) + "; echo \"exit=$?\"; ";
    // Nothing runs unless the name is 127.0.0.1 inside the namespace.
    const std::string script = "mount --bind '" + hosts + "' /etc/hosts && getent hosts " + name +
                               " | grep -q '^127\\.0\\.0\\.1 ' || exit 97; " + runs;
    t.standin().clear_log();
    const auto start = clock_type::now();
    auto r = e2e::run_program({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script}, o);
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    ASSERT_NE(r.exit_code, 97) << "the name does not resolve to 127.0.0.1 in the namespace";
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(e2e::lines_of(r.out), std::vector<std::string>(processes, "exit=0")) << r.out;
    const size_t requests = t.standin().log().size();
    EXPECT_EQ(requests, per_run * processes);
    // Five at once, then one each fifth of a second: the last cannot start earlier than this.
    const double at_least = (static_cast<double>(requests) - 5) / 5;
    EXPECT_GE(seconds, at_least - 0.02) << requests << " requests";
    std::printf("[ figures  ] %d processes, %zu requests to a non-loopback name: %.2f s (at least "
                "%.2f s at 5 a second)\n",
                processes, requests, seconds, at_least);
}

}  // namespace
}  // namespace mxd::reliability
