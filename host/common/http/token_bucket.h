// The request-rate rule as a pure calculation: tokens refill at a steady rate up to a burst, one
// token per request. The caller supplies the time, so tests need no clock.
#pragma once

#include <chrono>

namespace host::http {

class token_bucket {
public:
    using clock = std::chrono::steady_clock;

    // What changes as tokens are taken; kept outside the object for a bucket that several
    // processes share.
    struct state {
        double tokens = 0;
        clock::time_point last{};
    };

    // Starts full. A rate of 0 or less means no limit.
    token_bucket(double per_second, double burst, clock::time_point now) noexcept;
    // Goes on from a saved state.
    token_bucket(double per_second, double burst, const state& saved) noexcept;
    state saved() const noexcept { return {tokens_, last_}; }

    // Takes one token if there is one at `now` and returns zero; otherwise takes nothing and
    // returns how long until the next token (at least 1 ns).
    clock::duration take(clock::time_point now) noexcept;

private:
    void refill(clock::time_point now) noexcept;

    double per_second_;
    double burst_;
    double tokens_;
    clock::time_point last_;
};

}  // namespace host::http
