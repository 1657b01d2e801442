// At most so many requests per second to hosts other than this machine, for every job of the
// process together and, through a shared state file, for every process of the user: the web
// service bans clients that ask faster, whatever runs at once.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "host/services/http/shared_bucket_file.h"
#include "host/common/http/loopback.h"
#include "host/common/http/token_bucket.h"
#include "sdk/abort.h"

namespace host::http {

class request_throttle {
public:
    // With an empty `shared_file` (or one that cannot be opened) the bucket is this process's.
    request_throttle(double per_second, double burst, const std::filesystem::path& shared_file = {});

    // Waits for a token, watching abort; false when abort was signalled first.
    bool acquire(abort_callback& abort);

private:
    static constexpr std::chrono::milliseconds abort_poll{20};

    token_bucket::clock::duration take();

    double per_second_, burst_;
    std::mutex mutex_;  // also between this process's threads, which flock does not part
    token_bucket bucket_;
    std::filesystem::path shared_file_;  // until it is opened
    std::optional<shared_bucket_file> shared_;
};

}  // namespace host::http
