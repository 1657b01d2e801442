// The Linux host's background jobs: the shared job_runner shown on stderr (a progress block
// redrawn in place on a terminal, plain lines otherwise), with Ctrl-C as the abort button of
// every running job. After each job one line tells what of its HTTP requests failed, if anything
// did.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/app/main_thread.h"
#include "host/common/jobs/job_runner.h"
#include "host/services/jobs/interrupt_signal.h"

namespace host {

class job_registry final : private job_presenter {
public:
    explicit job_registry(main_thread& main);
    ~job_registry();
    job_registry(const job_registry&) = delete;
    job_registry& operator=(const job_registry&) = delete;

    bool start(threaded_process_callback* job, uint32_t flags, window_handle parent,
               std::string title) {
        return runner_.start(job, flags, parent, std::move(title));
    }
    void start_later(threaded_process_callback* job, uint32_t flags, window_handle parent,
                     std::string title) {
        runner_.start_later(job, flags, parent, std::move(title));
    }
    size_t running() const { return runner_.running(); }
    // Signals every running job's abort (Ctrl-C does the same).
    void abort_all() { runner_.abort_all(); }
    size_t unsuccessful() const { return runner_.unsuccessful(); }
    // Jobs that finished although some of their requests failed, since the registry was made.
    size_t with_failed_requests() const { return runner_.partly_failed(); }
    void set_done_scope(job_runner::done_scope scope) { runner_.set_done_scope(std::move(scope)); }

private:
    // job_presenter
    void job_started(const job_state& job) override;
    void item_changed(const job_state& job) override;
    void jobs_changed(const std::vector<job_state>& jobs) override;
    void busy_changed(bool busy) override;
    void message(const std::string& text) override;
    void report(const std::string& line) override;

    void watch();

    std::mutex watch_mutex_;
    std::condition_variable wake_;
    // Present while jobs run, so Ctrl-C keeps its usual meaning otherwise.
    std::optional<interrupt_handler> interrupt_;
    int interrupts_seen_ = 0;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread watcher_;
    // Last: it goes first, while the presenter it calls is still whole.
    job_runner runner_;
};

}  // namespace host
