// When the stand-in stops: a stop that wakes every waiting reply, and the idle clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mxd::standin {

class lifetime {
public:
    using clock = std::chrono::steady_clock;

    // Waits for d; false when the stand-in began to stop meanwhile.
    bool sleep_for(clock::duration d);
    bool stopping() const;
    void stop();

    // Waits until a release() after the moment `releases` was read (or the stop): how a test
    // orders a reply after its own steps. false when the stand-in began to stop.
    unsigned releases() const;
    bool hold(unsigned releases_seen);
    // Lets every held reply go.
    void release();

    // Counts a request in flight for its lifetime.
    class request_scope {
    public:
        explicit request_scope(lifetime& l);
        ~request_scope();
        request_scope(const request_scope&) = delete;
        request_scope& operator=(const request_scope&) = delete;

    private:
        lifetime& l_;
    };

    // Any request, control ones included, restarts the idle clock.
    void touch();

    // How long no request has been in flight (zero while one is).
    clock::duration idle_time() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    unsigned releases_ = 0;
    int in_flight_ = 0;
    clock::time_point last_active_ = clock::now();
};

}  // namespace mxd::standin
