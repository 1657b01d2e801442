#include "window_messages.h"

#include <memory>

namespace winhost {

void window_task_queue::post(std::function<void()> task) {
    auto owned = std::make_unique<std::function<void()>>(std::move(task));
    if (PostMessageW(window_, wm_run_task, 0, reinterpret_cast<LPARAM>(owned.get()))) owned.release();
}

void run_posted_task(LPARAM lp) {
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lp));
    (*task)();
}

}  // namespace winhost
