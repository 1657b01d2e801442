/*
 * Coordinates waiting replies, the stop and the idle clock under one mutex and one condition
 * variable.
 */
#include "lifetime.h"

namespace mxd::standin {

bool lifetime::sleep_for(clock::duration d) {
    std::unique_lock lock(mutex_);
    // A release() wakes this wait too; the predicate sends it back to sleep until the deadline or
    // the stop.
    return !wake_.wait_for(lock, d, [this] { return stopping_; });
}

bool lifetime::stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

void lifetime::stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so a waiter cannot miss it between its check and its sleep.
        stopping_ = true;
    }
    wake_.notify_all();
}

unsigned lifetime::releases() const {
    std::lock_guard lock(mutex_);
    return releases_;
}

bool lifetime::hold(unsigned seen) {
    std::unique_lock lock(mutex_);
    // A count that has already moved on from seen returns at once.
    wake_.wait(lock, [&] { return stopping_ || releases_ != seen; });
    return !stopping_;
}

void lifetime::release() {
    {
        std::lock_guard lock(mutex_);
        ++releases_;
    }
    wake_.notify_all();
}

lifetime::request_scope::request_scope(lifetime& l) : l_(l) {
    std::lock_guard lock(l_.mutex_);
    ++l_.in_flight_;
}

lifetime::request_scope::~request_scope() {
    std::lock_guard lock(l_.mutex_);
    --l_.in_flight_;
    // Idle time runs from the end of a request, not its start.
    l_.last_active_ = clock::now();
}

void lifetime::touch() {
    std::lock_guard lock(mutex_);
    last_active_ = clock::now();
}

lifetime::clock::duration lifetime::idle_time() const {
    std::lock_guard lock(mutex_);
    return in_flight_ > 0 ? clock::duration::zero() : clock::now() - last_active_;
}

}  // namespace mxd::standin
