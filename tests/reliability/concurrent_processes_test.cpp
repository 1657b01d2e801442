// Several mixdrift-host processes on one profile, as a terminal, cron and a key binding run them.
// Each case holds the first process's download at the stand-in (a "hold" fault) until the
// second has done its work, so the interleaving is the same every time; then the profile is
// checked by content and by SQLite's own integrity check.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "reliability/support/tour.h"

namespace mxd::reliability {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> top_tracks = {"run", "Last.fm Top Tracks/demo_user/Overall"};

void expect_sound(const tour& t) {
    EXPECT_EQ(profile_query(t.profile(), "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(profile_query(t.profile(), "PRAGMA foreign_key_check"), "");
}

exit_status wait_ok(child_process& p) {
    auto status = p.wait(60s);
    if (!status) throw std::runtime_error("still running after 60 s: " + p.err());
    return *status;
}

// A starts a job and is held at its download; B runs to its end; then A goes on.
struct held_job {
    std::unique_ptr<child_process> a;
    held_job(tour& t, const std::string& method, const std::vector<std::string>& command) {
        if (!t.standin().fault("kind=hold&count=1&method=" + method))
            throw std::runtime_error("the stand-in refused the fault");
        a = t.start_host(command);
        if (!t.wait_for_request(method))
            throw std::runtime_error(method + " was never requested: " + a->err());
    }
    exit_status finish(tour& t) {
        if (!t.standin().release()) throw std::runtime_error("the stand-in did not release");
        return wait_ok(*a);
    }
};

TEST(ConcurrentProcesses, SettingsAppliedMeanwhileAreNotRevertedByAnotherProcess) {
    tour t;
    const std::string settings_sql = "SELECT guid, hex(value) FROM setting_values ORDER BY guid";
    held_job job(t, "user.getTopTracks", top_tracks);
    auto b = t.host({"prefs", "--set", "Last.fm User=alice", "--set", "Tracks Feed Limit=77",
                     "--password-stdin", "--apply"},
                    "another password\n");
    ASSERT_EQ(b.exit_code, 0) << b.err;
    const std::string after_b = profile_query(t.profile(), settings_sql);
    auto a = job.finish(t);
    EXPECT_TRUE(a.exited && a.code == 0) << a.text() << job.a->err();
    // A ran with demo_user's settings and changed none: B's user, digest and limit stay.
    // (Compared without printing: the rows hold the password digest.)
    EXPECT_TRUE(profile_query(t.profile(), settings_sql) == after_b) << "settings reverted";
    auto shown = t.host({"settings"});
    EXPECT_NE(shown.out.find("cfg_lastfm_user: 'alice'"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("cfg_tracks_feed_limit: 77"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("cfg_lastfm_password_length: 16"), std::string::npos) << shown.out;
    expect_sound(t);
}

}  // namespace
}  // namespace mxd::reliability
