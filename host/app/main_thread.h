// The module's "main thread": the thread that runs main() and the command. Other threads post
// tasks (a job's on_done) and the main thread runs them while it waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "host/common/jobs/job_runner.h"

namespace host {

class main_thread final : public task_queue {
public:
    main_thread() : id_(std::this_thread::get_id()) {}

    bool is_current() const { return std::this_thread::get_id() == id_; }

    // From any thread.
    void post(std::function<void()> task) override;

    // Runs posted tasks until done() is true; done is checked after every task and whenever
    // notify() is called. Returns at once when done() already holds.
    void run_until(const std::function<bool()>& done);
    // Wakes run_until so it checks its condition again.
    void notify() override;

private:
    std::thread::id id_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace host
