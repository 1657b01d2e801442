/*
 * Shows the module's preferences page in a pop-up frame with Apply and Close buttons below it.
 * open() creates the frame, lets the page build its window inside, then fits the frame around it.
 * Button clicks reach the page instance through frame_proc, and on_state_changed() enables Apply
 * according to the state the instance gives. close() undoes all of this and also serves a failed
 * open() and the destructor.
 */
#include "preferences_window.h"

#include "sdk/text_win32.h"
#include "win_host_app.h"

namespace winhost {

namespace {

constexpr wchar_t frame_class[] = L"mxd_preferences";
enum : int { id_apply = 1, id_close = 2 };
// Holds 8 pixels of space, a button 28 high and 8 more pixels: 8 + 28 + 8 = 44.
constexpr int button_row = 44;

std::string text_of(HWND w) {
    // One character more than the length, because GetWindowTextW also writes a terminator; the
    // resize below cuts the string to what was really copied.
    std::wstring t(static_cast<size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
    t.resize(static_cast<size_t>(GetWindowTextW(w, t.data(), static_cast<int>(t.size()))));
    return mxd::to_utf8(t);
}

std::string class_of(HWND w) {
    wchar_t name[64];
    int n = GetClassNameW(w, name, 64);
    return mxd::to_utf8(std::wstring(name, static_cast<size_t>(std::max(n, 0))));
}

}  // namespace

preferences_window::preferences_window(app& a) : app_(a) {
    register_window_class(frame_class, frame_proc);
}

preferences_window::~preferences_window() { close(); }

bool preferences_window::open() {
    if (frame_) {
        SetWindowPos(frame_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        return true;
    }
    service_ptr_t<preferences_page_v3> page;
    // When the module offers several pages, the last one is taken. Without a module the pointer
    // stays null and the message below is given.
    if (app_.module)
        for (auto& p : app_.module->services<preferences_page_v3>()) page = p;
    if (!page) {
        app_.out.host_line("the module has no preferences page");
        return false;
    }
    RECT owner{};
    GetWindowRect(app_.main_hwnd, &owner);
    // A pop-up with a border and no caption: wine leaves such windows to no window manager.
    frame_ = CreateWindowExW(WS_EX_TOOLWINDOW, frame_class, L"Preferences: Mixdrift",
                             WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, owner.left + 40, owner.top + 30,
                             400, 400, app_.main_hwnd, nullptr, GetModuleHandleW(nullptr), this);
    if (!frame_) {
        app_.out.host_line("cannot open the preferences window: " +
                           mxd::windows_error_text(GetLastError()));
        return false;
    }
    std::string error;
    string_sink_std error_sink(error);
    instance_ = service_ptr_t<preferences_page_instance>::attach(page->instantiate(frame_, this, error_sink));
    if (!instance_ || !IsWindow(static_cast<HWND>(instance_->get_wnd()))) {
        app_.out.host_line("the preferences page could not be opened: " + error);
        // Also destroys the frame just made, so the next open() starts afresh instead of raising
        // an empty window.
        close();
        return false;
    }
    page_ = static_cast<HWND>(instance_->get_wnd());
    RECT r;
    GetWindowRect(page_, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    SetWindowPos(page_, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The 2 pixels are the frame's border, one on each side: a page of 400 by 300 gives a frame of
    // 402 by 346.
    SetWindowPos(frame_, nullptr, 0, 0, width + 2, height + button_row + 2, SWP_NOMOVE | SWP_NOZORDER);
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    auto button = [&](const wchar_t* text, int id, int x) {
        HWND b = CreateWindowExW(0, L"BUTTON", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x,
                                 height + 8, 84, 28, frame_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
        SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return b;
    };
    // Buttons are 84 wide, so Close ends 8 pixels from the page's right edge and Apply ends 8
    // pixels before Close.
    apply_ = button(L"Apply", id_apply, width - 184);
    button(L"Close", id_close, width - 92);
    // Sets the button's first state. A call made by the page while it was being created had no
    // effect, as apply_ was still null.
    on_state_changed();
    ShowWindow(page_, SW_SHOW);
    ShowWindow(frame_, SW_SHOWNOACTIVATE);
    return true;
}

void preferences_window::close() {
    // The page goes with its instance, before the frame it lives in.
    instance_.release();
    // frame_ is cleared before the window is destroyed, so a nested or repeated close() does not
    // destroy it twice.
    if (frame_) DestroyWindow(std::exchange(frame_, nullptr));
    page_ = nullptr;
    apply_ = nullptr;
}

void preferences_window::on_state_changed() noexcept {
    if (apply_ && instance_)
        EnableWindow(apply_, (instance_->get_state() & preferences_page_instance::state_changed) != 0);
}

// Searches the page's direct children in sibling order. A button matches by its own text, an edit
// field by the static text right before it, where "Name :" counts as "Name".
HWND preferences_window::find_control(const std::string& label) const {
    if (!page_) return nullptr;
    bool after_label = false;
    for (HWND c = GetWindow(page_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        std::string text = text_of(c);
        const std::string cls = class_of(c);
        if (_stricmp(cls.c_str(), "Static") == 0) {
            if (text.size() >= 2 && text.compare(text.size() - 2, 2, " :") == 0) text.resize(text.size() - 2);
            after_label = text == label;
            continue;
        }
        if (_stricmp(cls.c_str(), "Edit") == 0 && after_label) return c;
        if (_stricmp(cls.c_str(), "Button") == 0 && text == label) return c;
        // Any other control between a label and an edit field breaks the pairing.
        after_label = false;
    }
    return nullptr;
}

LRESULT CALLBACK preferences_window::frame_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(
                                                reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
    // Still null for messages that arrive before WM_NCCREATE; those go to the default handling.
    auto* self = reinterpret_cast<preferences_window*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (self && message == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
        if (LOWORD(wp) == id_apply && self->instance_) {
            self->instance_->apply();
            self->on_state_changed();
            return 0;
        }
        if (LOWORD(wp) == id_close) {
            // Destroys the window whose message is being handled, so return at once and do not use
            // `w` afterwards.
            self->close();
            return 0;
        }
    }
    return DefWindowProcW(w, message, wp, lp);
}

}  // namespace winhost
