/*
 * Limits a request rate by counting fractional tokens that grow with the time passed in. take
 * first refills from the time since the last refill, then either spends one token or says how long
 * to wait. A wait reserves nothing, so the caller has to call take again afterwards. The class
 * does no locking of its own.
 */
#include "host/common/http/token_bucket.h"

#include <algorithm>
#include <cmath>

namespace host::http {

// A burst below 1 is raised to 1; otherwise the bucket could never hold the whole token that take
// needs.
token_bucket::token_bucket(double per_second, double burst, clock::time_point now) noexcept
    : per_second_(per_second), burst_(std::max(burst, 1.0)), tokens_(burst_), last_(now) {}

// The saved count is cut to this bucket's burst, which may be smaller than the one it was saved
// under.
token_bucket::token_bucket(double per_second, double burst, const state& saved) noexcept
    : per_second_(per_second),
      burst_(std::max(burst, 1.0)),
      tokens_(std::min(saved.tokens, burst_)),
      last_(saved.last) {}

void token_bucket::refill(clock::time_point now) noexcept {
    // A time before the last one (a caller's race) refills nothing.
    if (now <= last_) return;
    std::chrono::duration<double> elapsed = now - last_;
    // At 2 per second, 0.5 s adds one token. Time beyond a full bucket is lost, because last_
    // moves on regardless.
    tokens_ = std::min(burst_, tokens_ + elapsed.count() * per_second_);
    last_ = now;
}

token_bucket::clock::duration token_bucket::take(clock::time_point now) noexcept {
    if (per_second_ <= 0) return clock::duration::zero();
    refill(now);
    if (tokens_ >= 1.0) {
        tokens_ -= 1.0;
        return clock::duration::zero();
    }
    // With 0.25 tokens at 2 per second the wait is 0.75 / 2 = 0.375 s. The rate is above 0 here,
    // as take has already returned otherwise.
    std::chrono::duration<double> wait((1.0 - tokens_) / per_second_);
    // Rounded up, as a wait cut short would end just before the token is whole. The minimum of one
    // tick keeps the result apart from zero, which means a token was taken.
    auto ticks = std::chrono::ceil<clock::duration>(wait);
    return std::max(ticks, clock::duration(1));
}

}  // namespace host::http
