// The host's running background jobs. Each job gets on_init on the main thread, run on a worker
// thread of its own and on_done posted back to the main thread, also after an abort; the
// registry holds a reference to the job until on_done has run. A job whose on_init or run fails
// (anything but an abort) gets a console line instead of on_done, so its playlist stays as it was.
// After each job one line tells what of its HTTP requests failed, if anything did; a job that
// the host aborted (Ctrl-C) is told as aborted even when it ended its own loop normally.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "host/app/main_thread.h"
#include "host/services/jobs/interrupt_signal.h"
#include "sdk/services/threaded_process.h"

namespace host {

class job_registry {
public:
    explicit job_registry(main_thread& main);
    // Whatever still runs is aborted and waited for; its on_done is not run and its reference
    // is left, as the module may be gone by then.
    ~job_registry();
    job_registry(const job_registry&) = delete;
    job_registry& operator=(const job_registry&) = delete;

    // Main thread only. Runs on_init now and starts the worker; false (with a console line)
    // when on_init fails or no thread can be started.
    bool start(threaded_process_callback* job, uint32_t flags, window_handle parent,
               std::string title);
    // A start that the main thread will run later; counted as running from now.
    void start_later(threaded_process_callback* job, uint32_t flags, window_handle parent,
                     std::string title);

    // Jobs whose on_done has not run yet.
    size_t running() const;
    // Signals every running job's abort (Ctrl-C does the same).
    void abort_all();
    // Jobs that could not start, failed or were aborted, since the registry was made.
    size_t unsuccessful() const;
    // Jobs that finished although some of their requests failed, since the registry was made.
    size_t with_failed_requests() const;

    // Each on_done is called inside `scope` (on the main thread), which calls it at most once
    // and returns whether what it did was kept (false: the job counts as failed); by default
    // it is called as it is.
    using done_scope = std::function<bool(const std::function<void()>& on_done)>;
    void set_done_scope(done_scope scope) { done_scope_ = std::move(scope); }

private:
    struct entry;

    void finish(unsigned id, job_outcome outcome, const std::string& error);
    void item_changed(entry& e);
    void redraw_locked();
    void update_interrupt_locked();
    void watch();

    main_thread& main_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<unsigned, std::unique_ptr<entry>> entries_;
    size_t pending_starts_ = 0;
    unsigned next_id_ = 1;
    size_t unsuccessful_ = 0;
    size_t with_failed_requests_ = 0;
    // Present while jobs run, so Ctrl-C keeps its usual meaning otherwise.
    std::optional<interrupt_handler> interrupt_;
    int interrupts_seen_ = 0;
    bool stopping_ = false;
    done_scope done_scope_;
    std::thread watcher_;
};

}  // namespace host
