// Background jobs as both hosts run them. Each job gets on_init on the main thread, run on a
// worker thread of its own and on_done posted back to the main thread, also after an abort; the
// runner holds a reference to the job until on_done has run. A job whose on_init or run fails
// (anything but an abort) gets a message instead of on_done, so its playlist stays as it was.
// How jobs are shown (terminal lines, progress windows) is the host's job_presenter.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/services/threaded_process.h"

namespace host {

// The main thread's queue of tasks.
class task_queue {
public:
    // From any thread.
    virtual void post(std::function<void()> task) = 0;
    // Wakes whoever waits on the main thread for a condition (a job ended).
    virtual void notify() {}

protected:
    ~task_queue() = default;
};

// What a presenter sees of a running job.
struct job_state {
    unsigned id = 0;
    std::string title;
    uint32_t flags = 0;
    std::string item;
    bool aborting = false;

    bool shows(uint32_t flag) const { return (flags & flag) != 0; }
};

class job_presenter {
public:
    // These three are called with the runner's lock held, from whichever thread made the change
    // (item texts come from the job's worker): keep them short and never call the runner back.
    virtual void job_started(const job_state& job) = 0;
    virtual void item_changed(const job_state& job) = 0;
    // After every change: all running jobs in the order they started.
    virtual void jobs_changed(const std::vector<job_state>& jobs) = 0;
    // Whether jobs run or are about to (under the lock as well).
    virtual void busy_changed(bool /*busy*/) {}
    // A line about a job ("job 'T' failed: reason"); not under the lock.
    virtual void message(const std::string& text) = 0;
    // A line of the host's own run_scope, shown as it is; not under the lock.
    virtual void report(const std::string& line) = 0;

protected:
    ~job_presenter() = default;
};

// What a host watched of one job's run (its HTTP requests, say): a line to show after it, and
// whether something it did failed although the job itself ended well.
struct run_report {
    std::optional<std::string> line;
    bool partly_failed = false;
};

class job_runner {
public:
    // Both must outlive the runner.
    job_runner(task_queue& main, job_presenter& presenter);
    // Whatever still runs is aborted and waited for; its on_done is not run and its reference
    // is left, as the module may be gone by then.
    ~job_runner();
    job_runner(const job_runner&) = delete;
    job_runner& operator=(const job_runner&) = delete;

    // Main thread only. Runs on_init now and starts the worker; false (with a message) when
    // on_init fails or no thread can be started.
    bool start(threaded_process_callback* job, uint32_t flags, window_handle parent,
               std::string title);
    // A start that the main thread will run later; counted as running from now.
    void start_later(threaded_process_callback* job, uint32_t flags, window_handle parent,
                     std::string title);

    // Jobs whose on_done has not run yet.
    size_t running() const;
    // Signals every running job's abort, or one job's (an Abort button).
    void abort_all();
    void abort(unsigned id);
    // Jobs that could not start, failed or were aborted, since the runner was made.
    size_t unsuccessful() const;
    // Jobs that finished although their run_report says part failed, since the runner was made.
    size_t partly_failed() const;

    // Each on_done is called inside `scope` (on the main thread), which calls it at most once
    // and returns whether what it did was kept (false: the job counts as failed); by default
    // it is called as it is.
    using done_scope = std::function<bool(const std::function<void()>& on_done)>;
    void set_done_scope(done_scope scope) { done_scope_ = std::move(scope); }

    // Each job's run is called inside `scope` on its worker thread, which calls it once and
    // reports on it. Set before the first job starts.
    using run_scope = std::function<run_report(const std::function<void()>& run)>;
    void set_run_scope(run_scope scope) { run_scope_ = std::move(scope); }

private:
    struct entry;

    void finish(unsigned id, job_outcome outcome, const std::string& error);
    void changed_locked();
    void update_busy_locked();

    task_queue& main_;
    job_presenter& presenter_;
    mutable std::mutex mutex_;
    std::map<unsigned, std::unique_ptr<entry>> entries_;
    size_t pending_starts_ = 0;
    unsigned next_id_ = 1;
    size_t unsuccessful_ = 0;
    size_t partly_failed_ = 0;
    bool busy_ = false;
    done_scope done_scope_;
    run_scope run_scope_;
};

}  // namespace host
