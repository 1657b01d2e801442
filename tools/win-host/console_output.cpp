/*
 * Sends lines to standard output and to the edit control in the main window. Standard output is
 * written directly by the calling thread under a lock, while the pane gets a heap-allocated copy
 * by posted message, so the window's own thread does the appending.
 */
#include "console_output.h"

#include <memory>

#include "host/common/display_text.h"
#include "sdk/services/console.h"
#include "sdk/text_win32.h"
#include "window_messages.h"

namespace winhost {

namespace {

class console_impl : public console {
    MXD_IMPLEMENTS(console)
public:
    explicit console_impl(console_output& out) : out_(out) {}
    void print(const char* line) noexcept override {
        // An exception leaving a noexcept function would end the process, so a line that cannot be
        // printed is dropped.
        try {
            out_.console_line(line ? line : "");
        } catch (...) {
        }
    }

private:
    console_output& out_;
};

}  // namespace

void console_output::write(std::string_view text) {
    // Held over the whole loop, so a text written in several parts is not mixed with another
    // thread's.
    std::lock_guard lock(mutex_);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    while (out && out != INVALID_HANDLE_VALUE && !text.empty()) {
        DWORD written = 0;
        if (!WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written == 0)
            return;  // nowhere left to tell it
        text.remove_prefix(written);
    }
}

void console_output::to_pane(std::string_view line) {
    if (!owner_) return;
    auto owned = std::make_unique<std::string>(line);
    // The message owns the string only once it is posted; otherwise the unique_ptr still frees it.
    if (PostMessageW(owner_, wm_console_line, 0, reinterpret_cast<LPARAM>(owned.get()))) owned.release();
}

void console_output::console_line(std::string_view line) {
    const std::string shown = host::display_text(line);
    write(shown + "\n");
    to_pane(shown);
}

void console_output::host_line(std::string_view text) {
    const std::string line = "win-host: " + host::display_text(text);
    write(line + "\n");
    to_pane(line);
}

void console_output::listing(std::string_view text) { write(text); }

void console_output::install(host::service_registry& services) {
    auto c = service_new<console_impl>(*this);
    services.add(console::class_guid, static_cast<console*>(c.get()));
}

void console_output::append_to_pane(HWND pane, LPARAM lp) {
    // Takes back the string that to_pane released.
    std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lp));
    std::wstring text = mxd::to_utf16(*line) + L"\r\n";
    // An empty selection at the end turns the replacement into an append.
    const int end = GetWindowTextLengthW(pane);
    SendMessageW(pane, EM_SETSEL, end, end);
    SendMessageW(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace winhost
