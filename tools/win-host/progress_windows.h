// The Windows host's threaded_process: the shared job runner, shown as one progress window per
// running job (its title, its item text and an Abort button), on_done run on the main thread
// through the message loop. Several jobs run at once, each with its own window.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/common/jobs/job_runner.h"
#include "host/common/service_registry.h"
#include "window_messages.h"

namespace winhost {

class progress_windows final : private host::job_presenter {
public:
    // `say` prints a host line (console pane and standard output).
    progress_windows(window_task_queue& main, std::function<void(const std::string&)> say);
    ~progress_windows();

    // The window the progress windows are placed over and told to (wm_jobs_changed).
    void set_owner(HWND owner) { owner_ = owner; }
    host::job_runner& runner() { return runner_; }

    // Offers threaded_process.
    void install(host::service_registry& services);

    // Main thread, on wm_jobs_changed: brings the windows in line with the running jobs.
    void refresh();

    // The progress window of the oldest running job; null when none is shown.
    HWND first_window() const;
    // Clicks its Abort button, as a person would (BM_CLICK); false when it has none.
    bool click_abort(HWND window) const;
    // The item text a window shows.
    static std::string item_text(HWND window);

private:
    // job_presenter
    void job_started(const host::job_state&) override {}
    void item_changed(const host::job_state&) override {}
    void jobs_changed(const std::vector<host::job_state>& jobs) override;
    void message(const std::string& text) override;
    void report(const std::string& line) override { say_(line); }

    static LRESULT CALLBACK window_proc(HWND w, UINT message, WPARAM wp, LPARAM lp);
    HWND create_window(const host::job_state& job, int slot);

    HWND owner_ = nullptr;
    std::function<void(const std::string&)> say_;
    std::mutex mutex_;
    std::vector<host::job_state> shown_;  // guarded by mutex_: the latest state
    bool posted_ = false;                 // guarded by mutex_
    std::map<unsigned, HWND> windows_;    // main thread only
    host::job_runner runner_;             // last: it goes first
};

}  // namespace winhost
