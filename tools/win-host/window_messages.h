// The Windows host's own window messages, and how other threads hand work to the main thread.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "host/common/jobs/job_runner.h"

namespace winhost {

enum : UINT {
    wm_run_task = WM_APP + 1,   // lParam: a std::function<void()>* to run and delete
    wm_jobs_changed,            // the progress windows are out of date
    wm_playlists_changed,       // the list views are out of date
    wm_console_line,            // lParam: a std::string* to append to the pane and delete
};

// Posts tasks to a window of the main thread; its window procedure runs them (run_posted_task).
class window_task_queue final : public host::task_queue {
public:
    void set_window(HWND window) { window_ = window; }
    void post(std::function<void()> task) override;

private:
    HWND window_ = nullptr;
};

// For the window procedure on wm_run_task.
void run_posted_task(LPARAM lp);

// A window class of this program: dialog-coloured background, the arrow cursor.
bool register_window_class(const wchar_t* name, WNDPROC proc);

// A menu caption shows "&" as an access-key mark: a name is shown as it is.
std::wstring menu_caption(const std::string& name);

}  // namespace winhost
