/*
 * Runs each job's main work on a thread of its own and brings its end back to the main thread.
 * start initialises the job on the calling thread, enters it in entries_ and launches the worker;
 * the worker posts finish to the main queue, which joins it, lets the job complete and removes the
 * entry. start_later sends the start itself through that queue. mutex_ guards the entries, the
 * counters and the busy flag, and the presenter hears of changes to the job list and the busy flag
 * while it is held.
 */
#include "host/common/jobs/job_runner.h"

#include <system_error>
#include <thread>

namespace host {

// One job from start to finish, and also the status object its code reports to. The worker uses it
// through a raw pointer, so it must outlive that thread: it is removed only after a join, or when
// no thread could be started.
struct job_runner::entry final : threaded_process_status {
    job_runner* owner = nullptr;
    job_state state;  // guarded by owner->mutex_ (id, title and flags are set before the worker)
    window_handle parent = nullptr;
    service_ptr_t<threaded_process_callback> job;
    abort_callback_impl abort;
    std::thread worker;
    run_report report;  // written by the worker, read after it is joined

    // threaded_process_status
    void set_item(const char* text) noexcept override {
        try {
            // The job calls this from its worker, while other threads may be copying state in
            // changed_locked. Exceptions end here because the method is noexcept.
            std::lock_guard lock(owner->mutex_);
            // An unchanged text returns early, so a job that repeats its item causes no new
            // output.
            if (state.item == text) return;
            state.item = text;
            owner->presenter_.item_changed(state);
            owner->changed_locked();
        } catch (...) {
        }
    }
    void set_title(const char* text) noexcept override {
        try {
            std::lock_guard lock(owner->mutex_);
            state.title = text;
            owner->changed_locked();
        } catch (...) {
        }
    }
    // No progress bar: the item text tells the progress.
    void set_progress(uint64_t, uint64_t) noexcept override {}
    // Every change is shown as it is made.
    void force_update() noexcept override {}
};

job_runner::job_runner(task_queue& main, job_presenter& presenter)
    : main_(main), presenter_(presenter) {}

job_runner::~job_runner() {
    // The entries are moved out under the lock and the workers joined without it. A worker may be
    // waiting for mutex_ in set_item, so joining with the lock held would deadlock. Jobs ended
    // this way get no on_done call.
    std::map<unsigned, std::unique_ptr<entry>> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(entries_);
    }
    for (auto& [id, e] : left) {
        e->abort.abort();
        if (e->worker.joinable()) e->worker.join();
        e->job.detach();
    }
}

// Returns false for a null job, a failed init or a thread that cannot be created; the last two
// also count as unsuccessful. True only means that the worker is running, and the result comes
// later through finish.
bool job_runner::start(threaded_process_callback* job, uint32_t flags, window_handle parent,
                       std::string title) {
    if (!job) return false;
    auto e = std::make_unique<entry>();
    e->owner = this;
    e->state.title = std::move(title);
    e->state.flags = flags;
    e->parent = parent;
    e->job = service_ptr_t<threaded_process_callback>(job);

    std::string error;
    string_sink_std sink(error);
    // Init runs before the entry is listed and without the lock, so a job that fails here never
    // shows up as running.
    if (!job->on_init_guarded(parent, sink)) {
        presenter_.message("job '" + e->state.title + "' failed: " + error);
        std::lock_guard lock(mutex_);
        ++unsuccessful_;
        return false;
    }

    // Ownership moves into the map below. The entry lives on the heap, so this pointer stays valid
    // while other jobs come and go.
    entry* raw = e.get();
    {
        std::lock_guard lock(mutex_);
        raw->state.id = next_id_++;
        entries_.emplace(raw->state.id, std::move(e));
        update_busy_locked();
        // Before the worker starts, so it comes ahead of the job's own lines.
        presenter_.job_started(raw->state);
        changed_locked();
    }

    try {
        raw->worker = std::thread([this, raw] {
            std::string run_error;
            string_sink_std run_sink(run_error);
            job_outcome outcome = job_outcome::done;
            // Wrapped in a lambda so that run_scope_, when set, can do work around the run and
            // return the report. Without it the report keeps its default.
            auto run = [&] { outcome = raw->job->run_guarded(*raw, raw->abort, run_sink); };
            if (run_scope_)
                raw->report = run_scope_(run);
            else
                run();
            const unsigned id = raw->state.id;
            // Only copies are posted. The entry is found again by its id, so the task holds no
            // pointer to it.
            main_.post([this, id, outcome, run_error] { finish(id, outcome, run_error); });
        });
    } catch (const std::system_error& ex) {
        // Copied first, since erasing the entry destroys its title. std::thread throws
        // system_error when no thread can be created, so there is nothing to join here.
        const std::string failed_title = raw->state.title;
        {
            std::lock_guard lock(mutex_);
            entries_.erase(raw->state.id);
            ++unsuccessful_;
            update_busy_locked();
            changed_locked();
        }
        presenter_.message("job '" + failed_title + "' failed: " + ex.what());
        return false;
    }
    return true;
}

void job_runner::start_later(threaded_process_callback* job, uint32_t flags, window_handle parent,
                             std::string title) {
    // Holds a reference until the posted task has run, as the caller may drop its own right after
    // this returns.
    service_ptr_t<threaded_process_callback> keep(job);
    {
        std::lock_guard lock(mutex_);
        // Counted at once, so running() is not 0 and the busy flag is set between this call and
        // the actual start.
        ++pending_starts_;
        update_busy_locked();
    }
    main_.post([this, keep, flags, parent, title] {
        // start enters the job before the pending count drops, so the busy flag does not flicker
        // between the two. For that moment running() counts the job twice. The result can be
        // ignored because start itself reports and counts its failures.
        start(keep.get(), flags, parent, title);
        std::lock_guard lock(mutex_);
        --pending_starts_;
        update_busy_locked();
    });
}

size_t job_runner::running() const {
    std::lock_guard lock(mutex_);
    return entries_.size() + pending_starts_;
}

size_t job_runner::unsuccessful() const {
    std::lock_guard lock(mutex_);
    return unsuccessful_;
}

size_t job_runner::partly_failed() const {
    std::lock_guard lock(mutex_);
    return partly_failed_;
}

void job_runner::abort_all() {
    std::lock_guard lock(mutex_);
    for (auto& [id, e] : entries_) {
        // Only asks the job to stop. The entry stays listed, marked as aborting, until its worker
        // returns and finish removes it.
        e->abort.abort();
        e->state.aborting = true;
    }
    changed_locked();
}

void job_runner::abort(unsigned id) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    // The job may have ended since the caller learned its id; that is no error.
    if (it == entries_.end()) return;
    it->second->abort.abort();
    it->second->state.aborting = true;
    changed_locked();
}

// On the main thread. The job code is called without the lock held: it may start other jobs.
void job_runner::finish(unsigned id, job_outcome outcome, const std::string& error) {
    // The pointer remains usable after the lock is released, because a job whose worker has
    // started is removed only further down in this method or by the destructor.
    entry* e = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(id);
        if (it == entries_.end()) return;
        e = it->second.get();
    }
    // The worker posted this call as its last act, so the wait is short. The join also makes the
    // report it wrote readable without a lock.
    if (e->worker.joinable()) e->worker.join();
    if (e->report.line) presenter_.report(*e->report.line);
    // A job that looks at the abort only between its downloads ends normally after an abort; it
    // was still aborted.
    if (outcome == job_outcome::done && e->abort.is_aborting()) outcome = job_outcome::aborted;
    // The worker has ended: nothing changes the title any more.
    const std::string title = e->state.title;
    bool done = outcome == job_outcome::done;
    if (outcome == job_outcome::failed) {
        presenter_.message("job '" + title + "' failed: " + error);
    } else {
        if (outcome == job_outcome::aborted) presenter_.message("job '" + title + "' aborted");
        // on_done runs for finished and aborted jobs alike, with a flag telling which; a failed
        // job does not get it. An aborted job stays unsuccessful even if on_done succeeds.
        std::string done_error;
        string_sink_std sink(done_error);
        bool done_ok = false;
        auto on_done = [&] {
            done_ok = e->job->on_done_guarded(e->parent, outcome == job_outcome::aborted, sink);
        };
        // done_scope_, when set, calls on_done and tells whether its result was kept. A result
        // that was not kept is reported ahead of an error from on_done itself, so one failure
        // gives one message.
        bool kept = true;
        if (done_scope_)
            kept = done_scope_(on_done);
        else
            on_done();
        if (!kept) {
            presenter_.message("job '" + title + "' failed: its result was not stored");
            done = false;
        } else if (!done_ok) {
            presenter_.message("job '" + title + "' failed: " + done_error);
            done = false;
        }
    }
    // Takes the entry out of the map under the lock but destroys it after, so the job's own
    // cleanup code does not run while mutex_ is held.
    std::unique_ptr<entry> gone;
    {
        std::lock_guard lock(mutex_);
        if (!done) ++unsuccessful_;
        // A job counts as either unsuccessful or partly failed, not both.
        if (done && e->report.partly_failed) ++partly_failed_;
        auto it = entries_.find(id);
        gone = std::move(it->second);
        entries_.erase(it);
        update_busy_locked();
        changed_locked();
    }
    // The last reference to the job goes here, on the main thread.
    gone.reset();
    // Comes last, so whoever wakes up finds the counters and the entries already up to date.
    main_.notify();
}

void job_runner::changed_locked() {
    // The caller must hold mutex_. The presenter gets a copy of every state, in order of id and so
    // of start.
    std::vector<job_state> jobs;
    jobs.reserve(entries_.size());
    for (auto& [id, e] : entries_) jobs.push_back(e->state);
    presenter_.jobs_changed(jobs);
}

void job_runner::update_busy_locked() {
    // Tells the presenter only of real changes: two overlapping jobs give one call with true and,
    // after the second ends, one with false. The caller must hold mutex_.
    const bool busy = !entries_.empty() || pending_starts_ > 0;
    if (busy == busy_) return;
    busy_ = busy;
    presenter_.busy_changed(busy);
}

}  // namespace host
