#include "host/app/main_thread.h"

namespace host {

void main_thread::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    cv_.notify_all();
}

void main_thread::notify() {
    { std::lock_guard lock(mutex_); }
    cv_.notify_all();
}

void main_thread::run_until(const std::function<bool()>& done) {
    for (;;) {
        if (done()) return;
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            if (tasks_.empty()) {
                // A short wait as well, so a condition changed without notify() is still seen.
                cv_.wait_for(lock, std::chrono::milliseconds(50));
                if (tasks_.empty()) continue;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace host
