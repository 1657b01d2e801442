// At most so many requests per second to hosts other than this machine, for every job of the
// process together: the web service bans clients that ask faster.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "host/services/http/token_bucket.h"
#include "sdk/abort.h"

namespace host::http {

// 127.0.0.0/8, ::1 (also IPv4-mapped) and "localhost"; the host as url_host gives it.
bool is_loopback_host(const std::string& host);

class request_throttle {
public:
    request_throttle(double per_second, double burst);

    // Waits for a token, watching abort; false when abort was signalled first.
    bool acquire(abort_callback& abort);

private:
    static constexpr std::chrono::milliseconds abort_poll{20};

    std::mutex mutex_;
    token_bucket bucket_;
};

}  // namespace host::http
