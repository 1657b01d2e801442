/*
 * Shows running jobs as small pop-up windows and lets a module start such jobs. The runner hands
 * its job list to jobs_changed, which stores a copy under the mutex and posts wm_jobs_changed to
 * the owner window. On the main thread refresh then compares that copy with the windows it has and
 * destroys, creates or updates them. An Abort click goes back through window_proc to the runner.
 */
#include "progress_windows.h"

#include <algorithm>

#include "sdk/text_win32.h"

namespace winhost {

namespace {

constexpr wchar_t window_class[] = L"mxd_progress";
enum : int { id_title = 10, id_item = 11, id_abort = 12 };
constexpr int width = 420, height = 96;

// GetWindowTextW writes a terminating null, so the buffer is one longer than the text, and the
// resize to the returned count drops it again. A null window gives an empty string.
std::string text_of(HWND w) {
    std::wstring t(static_cast<size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
    t.resize(static_cast<size_t>(GetWindowTextW(w, t.data(), static_cast<int>(t.size()))));
    return mxd::to_utf8(t);
}

// Writes only a text that differs, so a refresh that changed nothing does not repaint the label.
void set_text(HWND w, const std::string& text) {
    if (text_of(w) != text) SetWindowTextW(w, mxd::to_utf16(text).c_str());
}

class threaded_process_impl : public threaded_process {
    MXD_IMPLEMENTS(threaded_process)
public:
    threaded_process_impl(host::job_runner& runner, DWORD main_thread)
        : runner_(runner), main_thread_(main_thread) {}

    bool run_modeless(threaded_process_callback* job, uint32_t flags, window_handle parent,
                      const char* title) noexcept override {
        if (!job) return false;
        try {
            std::string text = title ? title : "";
            // on_init belongs on the main thread; from anywhere else the start is handed over.
            if (GetCurrentThreadId() != main_thread_) {
                // True here means only that the start was handed over, not that the job has begun.
                runner_.start_later(job, flags, parent, std::move(text));
                return true;
            }
            return runner_.start(job, flags, parent, std::move(text));
        } catch (...) {
            return false;
        }
    }

private:
    host::job_runner& runner_;
    DWORD main_thread_;
};

}  // namespace

progress_windows::progress_windows(window_task_queue& main,
                                   std::function<void(const std::string&)> say)
    : say_(std::move(say)), runner_(main, *this) {
    register_window_class(window_class, window_proc);
}

progress_windows::~progress_windows() {
    for (auto& [id, w] : windows_) DestroyWindow(w);
}

void progress_windows::install(host::service_registry& services) {
    // The thread that calls install counts as the main thread from here on, so it must be the one
    // that runs the message loop.
    auto s = service_new<threaded_process_impl>(runner_, GetCurrentThreadId());
    services.add(threaded_process::class_guid, static_cast<threaded_process*>(s.get()));
}

void progress_windows::jobs_changed(const std::vector<host::job_state>& jobs) {
    std::lock_guard lock(mutex_);
    shown_ = jobs;
    // With no owner there is nowhere to post, but the list is already stored for the next refresh.
    // If the post fails, posted_ stays false and the next change tries again.
    if (posted_ || !owner_) return;
    // One message for any number of changes until the main thread has looked.
    posted_ = PostMessageW(owner_, wm_jobs_changed, 0, 0) != 0;
}

void progress_windows::message(const std::string& text) { say_(text); }

// Slots stack downwards from the owner's top: with a height of 96 and a gap of 8, slot 2 starts
// 120 + 2 * 104 = 328 pixels below it.
HWND progress_windows::create_window(const host::job_state& job, int slot) {
    RECT owner{};
    GetWindowRect(owner_, &owner);
    // A pop-up with a border and no caption: wine leaves such windows to no window manager.
    HWND w = CreateWindowExW(WS_EX_TOOLWINDOW, window_class, mxd::to_utf16(job.title).c_str(),
                             WS_POPUP | WS_BORDER, owner.left + 60, owner.top + 120 + slot * (height + 8),
                             width, height, owner_, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!w) return nullptr;
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    auto child = [&](const wchar_t* cls, const std::string& text, DWORD style, int id, int x, int y,
                     int cx, int cy) {
        HWND c = CreateWindowExW(0, cls, mxd::to_utf16(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                                 x, y, cx, cy, w, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    };
    child(L"STATIC", job.title, SS_LEFT, id_title, 10, 8, width - 20, 18);
    child(L"STATIC", job.item, SS_LEFT | SS_ENDELLIPSIS, id_item, 10, 32, width - 20, 18);
    if (job.shows(threaded_process::flag_show_abort))
        child(L"BUTTON", "Abort", BS_PUSHBUTTON, id_abort, width - 96, height - 36, 84, 26);
    // window_proc finds its object and the job id through these two. Messages sent during
    // CreateWindowExW arrive before they are set, so its null test matters.
    SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetPropW(w, L"mxd_job", reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(job.id)));
    ShowWindow(w, SW_SHOWNOACTIVATE);
    return w;
}

void progress_windows::refresh() {
    std::vector<host::job_state> jobs;
    {
        std::lock_guard lock(mutex_);
        jobs = shown_;
        // Cleared under the same lock as the copy, so a change that comes later posts a new
        // message and is not lost.
        posted_ = false;
    }
    for (auto it = windows_.begin(); it != windows_.end();) {
        bool running = std::any_of(jobs.begin(), jobs.end(),
                                   [&](const host::job_state& j) { return j.id == it->first; });
        if (running) {
            ++it;
            continue;
        }
        DestroyWindow(it->second);
        it = windows_.erase(it);
    }
    int slot = 0;
    for (const auto& job : jobs) {
        auto it = windows_.find(job.id);
        if (it == windows_.end()) {
            HWND w = create_window(job, slot);
            if (!w) continue;
            it = windows_.emplace(job.id, w).first;
        }
        set_text(GetDlgItem(it->second, id_title), job.title);
        set_text(GetDlgItem(it->second, id_item), job.aborting ? "Aborting..." : job.item);
        // A window made without the button gives null here. Once the job is aborting the button is
        // disabled, and click_abort then returns false.
        if (HWND abort = GetDlgItem(it->second, id_abort)) EnableWindow(abort, !job.aborting);
        ++slot;
    }
}

// The map is ordered by job id, so the first entry has the lowest one.
HWND progress_windows::first_window() const {
    return windows_.empty() ? nullptr : windows_.begin()->second;
}

bool progress_windows::click_abort(HWND window) const {
    HWND abort = GetDlgItem(window, id_abort);
    if (!abort || !IsWindowEnabled(abort)) return false;
    // Sent, not posted: window_proc has passed the abort to the runner by the time this returns.
    SendMessageW(abort, BM_CLICK, 0, 0);
    return true;
}

std::string progress_windows::item_text(HWND window) { return text_of(GetDlgItem(window, id_item)); }

LRESULT CALLBACK progress_windows::window_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_COMMAND && LOWORD(wp) == id_abort && HIWORD(wp) == BN_CLICKED) {
        auto* self = reinterpret_cast<progress_windows*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        auto id = static_cast<unsigned>(reinterpret_cast<UINT_PTR>(GetPropW(w, L"mxd_job")));
        if (self) self->runner_.abort(id);
        return 0;
    }
    // A window property must be removed before its window is gone.
    if (message == WM_DESTROY) RemovePropW(w, L"mxd_job");
    return DefWindowProcW(w, message, wp, lp);
}

}  // namespace winhost
