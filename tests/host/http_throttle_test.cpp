// The request-rate rule: the token bucket with a clock the test moves, the loopback exemption and
// the wait that watches the abort.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/services/http/curl_handles.h"
#include "host/services/http/request_throttle.h"
#include "host/common/http/token_bucket.h"

namespace {

using namespace std::chrono_literals;
using host::http::token_bucket;
using clock_type = token_bucket::clock;

TEST(TokenBucket, FivePerSecondWithBurstOfFive) {
    const clock_type::time_point t0{};
    token_bucket bucket(5, 5, t0);
    // The burst goes at once, the sixth waits one fifth of a second.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bucket.take(t0), clock_type::duration::zero()) << i;
    EXPECT_EQ(bucket.take(t0), clock_type::duration(200ms));
    EXPECT_EQ(bucket.take(t0 + 150ms), clock_type::duration(50ms));
    EXPECT_EQ(bucket.take(t0 + 200ms), clock_type::duration::zero());
    EXPECT_GT(bucket.take(t0 + 200ms), clock_type::duration::zero());

    // Over any long stretch: at most burst + rate * seconds.
    int granted = 0;
    for (auto t = t0 + 1s; t < t0 + 11s; t += 10ms)
        while (bucket.take(t) == clock_type::duration::zero()) ++granted;
    EXPECT_GE(granted, 50);
    EXPECT_LE(granted, 5 + 50);

    // Idle time refills only up to the burst.
    const auto later = t0 + 1h;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bucket.take(later), clock_type::duration::zero());
    EXPECT_GT(bucket.take(later), clock_type::duration::zero());
    // A time that goes backwards refills nothing.
    EXPECT_GT(bucket.take(t0), clock_type::duration::zero());
}

TEST(TokenBucket, NoRateMeansNoLimit) {
    token_bucket bucket(0, 1, clock_type::time_point{});
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(bucket.take(clock_type::time_point{}), clock_type::duration::zero());
}

TEST(RequestThrottle, LoopbackHostsAreExempt) {
    struct row {
        const char* url;
        bool loopback;
    };
    const row rows[] = {
        {"http://127.0.0.1:8080/2.0/", true},
        {"http://127.45.6.7/", true},
        {"http://localhost/x", true},
        {"http://LOCALHOST:1/", true},
        {"http://[::1]:8080/", true},
        {"http://[::ffff:127.0.0.1]/", true},
        {"http://ws.audioscrobbler.com/2.0/?method=x", false},
        {"http://128.0.0.1/", false},
        {"http://10.0.0.1/", false},
        {"http://[::2]/", false},
        {"http://localhost.example.com/", false},
        {"http://127.0.0.1.example.com/", false},
        {"not a url", false},
    };
    for (const row& r : rows)
        EXPECT_EQ(host::http::is_loopback_host(host::http::url_host(r.url)), r.loopback) << r.url;
}

TEST(RequestThrottle, WaitingForATokenWatchesTheAbort) {
    host::http::request_throttle throttle(0.001, 1);  // one token, then one per 1000 s
    abort_callback_impl abort;
    EXPECT_TRUE(throttle.acquire(abort));
    std::thread aborter([&] {
        std::this_thread::sleep_for(100ms);
        abort.abort();
    });
    auto start = clock_type::now();
    EXPECT_FALSE(throttle.acquire(abort));
    aborter.join();
    EXPECT_LT(clock_type::now() - start, 2s);
}

}  // namespace
