#include "host/services/jobs/job_registry.h"

#include <chrono>
#include <system_error>

#include "host/app/terminal_output.h"
#include "host/services/http/request_tally.h"

namespace host {

namespace {

// How often Ctrl-C is looked for.
constexpr auto poll_interval = std::chrono::milliseconds(20);

std::string progress_text(const job_state& job) {
    std::string text = "[" + std::to_string(job.id) + "] " + job.title;
    if (job.shows(threaded_process::flag_show_item) && !job.item.empty()) text += ": " + job.item;
    return text;
}

}  // namespace

job_registry::job_registry(main_thread& main) : runner_(main, *this) {
    // The HTTP client records each job's requests into the tally of its worker thread.
    runner_.set_run_scope([](const std::function<void()>& run) {
        http::request_tally requests;
        {
            http::tally_scope scope(requests);
            run();
        }
        return run_report{requests.summary(), requests.failed() > 0};
    });
}

job_registry::~job_registry() {
    {
        std::lock_guard lock(watch_mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
}

void job_registry::job_started(const job_state& job) {
    if (!progress_in_place() && job.shows(threaded_process::flag_show_abort))
        host_message(progress_text(job) + " (Ctrl-C to abort)");
}

void job_registry::item_changed(const job_state& job) {
    // In place the block is drawn again by jobs_changed.
    if (!progress_in_place() && job.shows(threaded_process::flag_show_item))
        host_message(progress_text(job));
}

void job_registry::jobs_changed(const std::vector<job_state>& jobs) {
    if (!progress_in_place()) return;
    std::vector<std::string> lines;
    for (const auto& job : jobs) {
        std::string line = progress_text(job);
        if (job.shows(threaded_process::flag_show_abort))
            line += job.aborting ? "  (aborting...)" : "  (Ctrl-C to abort)";
        lines.push_back(std::move(line));
    }
    set_progress_lines(lines);
}

// The handler is there exactly while jobs run or are about to.
void job_registry::busy_changed(bool busy) {
    {
        std::lock_guard lock(watch_mutex_);
        busy_ = busy;
        if (busy && !interrupt_) {
            interrupt_.emplace();
            interrupts_seen_ = 0;
        } else if (!busy && interrupt_) {
            interrupt_.reset();
        }
        if (busy && !watcher_.joinable()) {
            try {
                watcher_ = std::thread([this] { watch(); });
            } catch (const std::system_error&) {
                // No watcher: the jobs run, only Ctrl-C ends the program at once instead.
            }
        }
    }
    wake_.notify_all();
}

void job_registry::message(const std::string& text) { host_message("mixdrift-host: " + text); }

void job_registry::report(const std::string& line) { host_message(line); }

// Polls the Ctrl-C count while jobs run; a signal handler itself may do no more than count.
void job_registry::watch() {
    std::unique_lock lock(watch_mutex_);
    while (!stopping_) {
        if (!busy_) {
            wake_.wait(lock, [&] { return stopping_ || busy_; });
            continue;
        }
        wake_.wait_for(lock, poll_interval, [&] { return stopping_; });
        const int count = interrupt_handler::count();
        if (count > interrupts_seen_) {
            interrupts_seen_ = count;
            // Not under our lock: the runner calls busy_changed under its own.
            lock.unlock();
            runner_.abort_all();
            lock.lock();
        }
    }
}

}  // namespace host
