/*
 * Carries tasks to the thread of a window as posted messages, and holds small helpers for window
 * classes and menu captions. A task belongs to its message once PostMessageW has accepted it;
 * run_posted_task takes it back and deletes it after running it.
 */
#include "window_messages.h"

#include <memory>

#include "sdk/text_win32.h"

namespace winhost {

void window_task_queue::post(std::function<void()> task) {
    auto owned = std::make_unique<std::function<void()>>(std::move(task));
    // When the message cannot be posted, owned still holds the task and deletes it without running
    // it.
    if (PostMessageW(window_, wm_run_task, 0, reinterpret_cast<LPARAM>(owned.get()))) owned.release();
}

bool register_window_class(const wchar_t* name, WNDPROC proc) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    // A class brush made from a system colour is given as the colour's index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.lpszClassName = name;
    return RegisterClassW(&wc) != 0;
}

std::wstring menu_caption(const std::string& name) {
    std::wstring out;
    for (wchar_t c : mxd::to_utf16(name)) {
        // Doubling the mark makes the menu draw it: "R&B" becomes "R&&B" and is shown as "R&B".
        if (c == L'&') out += L'&';
        out += c;
    }
    return out;
}

void run_posted_task(LPARAM lp) {
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lp));
    (*task)();
}

}  // namespace winhost
