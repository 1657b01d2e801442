#include "host/services/http/request_throttle.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace host::http {

request_throttle::request_throttle(double per_second, double burst,
                                   const std::filesystem::path& shared_file)
    : per_second_(per_second),
      burst_(burst),
      bucket_(per_second, burst, token_bucket::clock::now()),
      shared_file_(per_second > 0 ? shared_file : std::filesystem::path()) {}

token_bucket::clock::duration request_throttle::take() {
    std::lock_guard lock(mutex_);
    // Opened at the first request that needs it: most commands never do.
    if (!shared_file_.empty()) {
        shared_ = shared_bucket_file::open(shared_file_);
        shared_file_.clear();
    }
    if (shared_) {
        token_bucket::clock::duration wait{};
        bool stored = shared_->update({burst_, token_bucket::clock::now()}, [&](token_bucket::state& s) {
            // The time is read under the lock: another process may have counted a later one
            // while this one waited for it.
            const auto now = token_bucket::clock::now();
            // A time ahead of now was counted before the last boot: start afresh.
            if (s.last > now) s = {burst_, now};
            token_bucket bucket(per_second_, burst_, s);
            wait = bucket.take(now);
            s = bucket.saved();
        });
        if (stored) return wait;
        shared_.reset();  // the file failed: this process's own bucket from now on
    }
    return bucket_.take(token_bucket::clock::now());
}

bool request_throttle::acquire(abort_callback& abort) {
    for (;;) {
        if (abort.is_aborting()) return false;
        token_bucket::clock::duration wait = take();
        if (wait == token_bucket::clock::duration::zero()) return true;
        std::this_thread::sleep_for(std::min<token_bucket::clock::duration>(wait, abort_poll));
    }
}

}  // namespace host::http
