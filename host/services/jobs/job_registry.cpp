#include "host/services/jobs/job_registry.h"

#include <chrono>
#include <system_error>
#include <vector>

#include "host/app/terminal_output.h"
#include "host/services/http/request_tally.h"

namespace host {

namespace {
// How often Ctrl-C is looked for.
constexpr auto poll_interval = std::chrono::milliseconds(20);
}  // namespace

struct job_registry::entry final : threaded_process_status {
    job_registry* owner = nullptr;
    unsigned id = 0;
    std::string title;
    uint32_t flags = 0;
    window_handle parent = nullptr;
    service_ptr_t<threaded_process_callback> job;
    abort_callback_impl abort;
    std::thread worker;
    http::request_tally requests;  // written by the worker, read after it is joined
    std::string item;  // guarded by owner->mutex_

    bool shows(uint32_t flag) const { return (flags & flag) != 0; }

    std::string progress_text() const {
        std::string text = "[" + std::to_string(id) + "] " + title;
        if (shows(threaded_process::flag_show_item) && !item.empty()) text += ": " + item;
        return text;
    }

    // threaded_process_status
    void set_item(const char* text) noexcept override {
        try {
            std::lock_guard lock(owner->mutex_);
            if (item == text) return;
            item = text;
            owner->item_changed(*this);
        } catch (...) {
        }
    }
    void set_title(const char* text) noexcept override {
        try {
            std::lock_guard lock(owner->mutex_);
            title = text;
            owner->redraw_locked();
        } catch (...) {
        }
    }
    // No progress bar: the item text tells the progress.
    void set_progress(uint64_t, uint64_t) noexcept override {}
    // Every change is drawn as it is made.
    void force_update() noexcept override {}
};

job_registry::job_registry(main_thread& main) : main_(main) {}

job_registry::~job_registry() {
    std::map<unsigned, std::unique_ptr<entry>> left;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        left.swap(entries_);
    }
    wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    for (auto& [id, e] : left) {
        e->abort.abort();
        if (e->worker.joinable()) e->worker.join();
        e->job.detach();
    }
}

bool job_registry::start(threaded_process_callback* job, uint32_t flags, window_handle parent,
                         std::string title) {
    if (!job) return false;
    auto e = std::make_unique<entry>();
    e->owner = this;
    e->title = std::move(title);
    e->flags = flags;
    e->parent = parent;
    e->job = service_ptr_t<threaded_process_callback>(job);

    std::string error;
    string_sink_std sink(error);
    if (!job->on_init_guarded(parent, sink)) {
        host_message("mixdrift-host: job '" + e->title + "' failed: " + error);
        std::lock_guard lock(mutex_);
        ++unsuccessful_;
        return false;
    }

    entry* raw = e.get();
    {
        std::lock_guard lock(mutex_);
        raw->id = next_id_++;
        entries_.emplace(raw->id, std::move(e));
        update_interrupt_locked();
        // Before the worker starts, so it comes ahead of the job's own lines.
        if (!progress_in_place() && raw->shows(threaded_process::flag_show_abort))
            host_message(raw->progress_text() + " (Ctrl-C to abort)");
        redraw_locked();
    }
    wake_.notify_all();

    try {
        {
            std::lock_guard lock(mutex_);
            if (!watcher_.joinable()) watcher_ = std::thread([this] { watch(); });
        }
        raw->worker = std::thread([this, raw] {
            std::string run_error;
            string_sink_std run_sink(run_error);
            job_outcome outcome;
            {
                http::tally_scope requests(raw->requests);
                outcome = raw->job->run_guarded(*raw, raw->abort, run_sink);
            }
            const unsigned id = raw->id;
            main_.post([this, id, outcome, run_error] { finish(id, outcome, run_error); });
        });
    } catch (const std::system_error& ex) {
        host_message("mixdrift-host: job '" + raw->title + "' failed: " + ex.what());
        std::lock_guard lock(mutex_);
        entries_.erase(raw->id);
        ++unsuccessful_;
        update_interrupt_locked();
        redraw_locked();
        return false;
    }

    return true;
}

void job_registry::start_later(threaded_process_callback* job, uint32_t flags, window_handle parent,
                               std::string title) {
    service_ptr_t<threaded_process_callback> keep(job);
    {
        std::lock_guard lock(mutex_);
        ++pending_starts_;
        update_interrupt_locked();
    }
    wake_.notify_all();
    main_.post([this, keep, flags, parent, title] {
        start(keep.get(), flags, parent, title);
        std::lock_guard lock(mutex_);
        --pending_starts_;
        update_interrupt_locked();
    });
}

size_t job_registry::running() const {
    std::lock_guard lock(mutex_);
    return entries_.size() + pending_starts_;
}

size_t job_registry::unsuccessful() const {
    std::lock_guard lock(mutex_);
    return unsuccessful_;
}

size_t job_registry::with_failed_requests() const {
    std::lock_guard lock(mutex_);
    return with_failed_requests_;
}

void job_registry::abort_all() {
    std::lock_guard lock(mutex_);
    for (auto& [id, e] : entries_) e->abort.abort();
    redraw_locked();
}

// On the main thread. The job code is called without the lock held: it may start other jobs.
void job_registry::finish(unsigned id, job_outcome outcome, const std::string& error) {
    entry* e = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(id);
        if (it == entries_.end()) return;
        e = it->second.get();
    }
    if (e->worker.joinable()) e->worker.join();
    if (auto line = e->requests.summary()) host_message(*line);
    // A job that looks at the abort only between its downloads ends normally after Ctrl-C; it
    // was still aborted.
    if (outcome == job_outcome::done && e->abort.is_aborting()) outcome = job_outcome::aborted;
    bool done = outcome == job_outcome::done;
    if (outcome == job_outcome::failed) {
        host_message("mixdrift-host: job '" + e->title + "' failed: " + error);
    } else {
        if (outcome == job_outcome::aborted)
            host_message("mixdrift-host: job '" + e->title + "' aborted");
        std::string done_error;
        string_sink_std sink(done_error);
        bool done_ok = false;
        auto on_done = [&] {
            done_ok = e->job->on_done_guarded(e->parent, outcome == job_outcome::aborted, sink);
        };
        bool kept = true;
        if (done_scope_)
            kept = done_scope_(on_done);
        else
            on_done();
        if (!kept) {
            host_message("mixdrift-host: job '" + e->title + "' failed: its result was not stored");
            done = false;
        } else if (!done_ok) {
            host_message("mixdrift-host: job '" + e->title + "' failed: " + done_error);
            done = false;
        }
    }
    std::unique_ptr<entry> gone;
    {
        std::lock_guard lock(mutex_);
        if (!done) ++unsuccessful_;
        if (done && e->requests.failed() > 0) ++with_failed_requests_;
        auto it = entries_.find(id);
        gone = std::move(it->second);
        entries_.erase(it);
        update_interrupt_locked();
        redraw_locked();
    }
    // The last reference to the job goes here, on the main thread.
    gone.reset();
    main_.notify();
}

// The handler is there exactly while jobs run or are about to, so Ctrl-C keeps its usual
// meaning at any other time.
void job_registry::update_interrupt_locked() {
    const bool wanted = !entries_.empty() || pending_starts_ > 0;
    if (wanted && !interrupt_) {
        interrupt_.emplace();
        interrupts_seen_ = 0;
    } else if (!wanted && interrupt_) {
        interrupt_.reset();
    }
}

void job_registry::item_changed(entry& e) {
    if (progress_in_place())
        redraw_locked();
    else if (e.shows(threaded_process::flag_show_item))
        host_message(e.progress_text());
}

void job_registry::redraw_locked() {
    if (!progress_in_place()) return;
    std::vector<std::string> lines;
    for (auto& [id, e] : entries_) {
        std::string line = e->progress_text();
        if (e->shows(threaded_process::flag_show_abort))
            line += e->abort.is_aborting() ? "  (aborting...)" : "  (Ctrl-C to abort)";
        lines.push_back(std::move(line));
    }
    set_progress_lines(lines);
}

// Polls the Ctrl-C count while jobs run; a signal handler itself may do no more than count.
void job_registry::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (entries_.empty() && pending_starts_ == 0) {
            wake_.wait(lock, [&] { return stopping_ || !entries_.empty() || pending_starts_ > 0; });
            continue;
        }
        wake_.wait_for(lock, poll_interval, [&] { return stopping_; });
        const int count = interrupt_handler::count();
        if (count > interrupts_seen_) {
            interrupts_seen_ = count;
            for (auto& [id, e] : entries_) e->abort.abort();
            redraw_locked();
        }
    }
}

}  // namespace host
