// The Win32 dialogs of sdk/dialog as foo_mixdrift.dll has them: real windows (under wine and Xvfb
// in scripts/test-windows) made from the page's template 101 and from a small dialog of their
// own, driven through the item helpers and by messages as a user's clicks and typing send them.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "preferences/preferences_dialog.h"
#include "sdk/dialog/dialog.h"
#include "sdk/text_win32.h"
#include "window_failure.h"

namespace {

using kind = dialog_control_kind;
namespace st = dialog_style;

// A top-level window for the dialogs to live in, as a host's preferences window. Hidden: wine
// waits for a window manager to take a shown one away when it closes, and Xvfb has none.
class host_window {
public:
    host_window() {
        hwnd_ = CreateWindowExW(0, L"STATIC", L"dialog tests", WS_OVERLAPPEDWINDOW, 0, 0, 640, 640,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!hwnd_) failure_ = mxd::win::window_failure_reason(GetLastError());
    }
    ~host_window() {
        if (hwnd_) DestroyWindow(hwnd_);
    }
    host_window(const host_window&) = delete;
    host_window& operator=(const host_window&) = delete;
    HWND get() const { return hwnd_; }
    const std::string& failure() const { return failure_; }

private:
    HWND hwnd_;
    std::string failure_;
};

struct recorder final : dialog_handler {
    void on_init(window_handle dialog) noexcept override {
        init_handle = dialog;
        init_text = uGetDlgItemText(dialog, 10);
        init_found_control = GetDlgItem(static_cast<HWND>(dialog), 10) != nullptr;
    }
    void on_command(window_handle, int id, dialog_notification what) noexcept override {
        commands.emplace_back(id, what);
    }
    window_handle init_handle = nullptr;
    std::string init_text;
    bool init_found_control = false;
    std::vector<std::pair<int, dialog_notification>> commands;
};

using note = std::pair<int, dialog_notification>;
constexpr auto clicked = dialog_notification::button_clicked;
constexpr auto changed = dialog_notification::edit_change;

HWND hwnd(const dialog_ptr& d) { return static_cast<HWND>(d.get()); }

std::wstring class_of(HWND w) {
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    return name;
}

std::string text_of(HWND w) {
    std::wstring t(static_cast<size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
    t.resize(static_cast<size_t>(GetWindowTextW(w, t.data(), static_cast<int>(t.size()))));
    return mxd::to_utf8(t);
}

// The control's place in the dialog's client area, in pixels.
RECT place_in(HWND dialog, HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The dialog manager converts the origin and the size each on its own, so their roundings add up.
RECT pixels(HWND dialog, dialog_rect d) {
    RECT r{d.x, d.y, d.width, d.height};
    MapDialogRect(dialog, &r);
    return {r.left, r.top, r.left + r.right, r.top + r.bottom};
}

// Whether a check box's text, in the dialog's font, fits the control beside the check mark.
bool text_fits_beside_check(HWND box) {
    std::wstring t(static_cast<size_t>(GetWindowTextLengthW(box)) + 1, L'\0');
    t.resize(static_cast<size_t>(GetWindowTextW(box, t.data(), static_cast<int>(t.size()))));
    HDC dc = GetDC(box);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    RECT client;
    GetClientRect(box, &client);
    // The mark and the gap after it take about one text height.
    return extent.cx + GetSystemMetrics(SM_CXMENUCHECK) + extent.cy / 2 <= client.right;
}

bool same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The styles windows are created with, in creation order, as CreateWindowEx receives them: some
// controls change theirs afterwards (a radio button's tab stop follows its check).
struct created_style {
    LONG style;
    LONG ex_style;
};
std::vector<created_style>* g_created_styles = nullptr;

LRESULT CALLBACK record_creation(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_CREATEWND && g_created_styles) {
        const CREATESTRUCTW& cs = *reinterpret_cast<CBT_CREATEWNDW*>(lp)->lpcs;
        g_created_styles->push_back({cs.style, static_cast<LONG>(cs.dwExStyle)});
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

class PreferencesDialogWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(host_.get(), nullptr) << "no window: " << host_.failure();
        g_created_styles = &created_styles_;
        HHOOK hook = SetWindowsHookExW(WH_CBT, record_creation, nullptr, GetCurrentThreadId());
        ASSERT_NE(hook, nullptr);
        dialog_ = dialog_ptr(create_dialog(mxd::preferences_dialog_template, host_.get(), handler_));
        UnhookWindowsHookEx(hook);
        g_created_styles = nullptr;
    }
    host_window host_;
    recorder handler_;
    dialog_ptr dialog_;
    std::vector<created_style> created_styles_;  // the dialog's, then one per control
};

TEST_F(PreferencesDialogWin32, DialogIsAChildPageInTheShellFont) {
    HWND d = hwnd(dialog_);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(GetParent(d), host_.get());
    ASSERT_FALSE(created_styles_.empty());
    const LONG style = created_styles_[0].style;
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_EQ(style & WS_CAPTION, 0);
    EXPECT_EQ(style & DS_SHELLFONT, DS_SHELLFONT);
    RECT client;
    GetClientRect(d, &client);
    EXPECT_TRUE(same(client, pixels(d, {0, 0, 300, 300})));

    HFONT font = reinterpret_cast<HFONT>(SendMessageW(d, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW lf{};
    ASSERT_NE(GetObjectW(font, sizeof lf, &lf), 0);
    EXPECT_EQ(std::wstring(lf.lfFaceName).rfind(L"MS Shell Dlg", 0), 0u) << mxd::to_utf8(lf.lfFaceName);
    HDC dc = GetDC(d);
    EXPECT_EQ(lf.lfHeight, -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72));
    ReleaseDC(d, dc);
}

TEST_F(PreferencesDialogWin32, EveryControlHasItsClassStylesTextAndPlace) {
    HWND d = hwnd(dialog_);
    ASSERT_NE(d, nullptr);
    const auto& controls = mxd::preferences_dialog_template.controls;
    ASSERT_EQ(created_styles_.size(), controls.size() + 1);
    int labels = 0, edits = 0, radios = 0, checks = 0;
    HWND w = GetWindow(d, GW_CHILD);
    for (size_t i = 0; i < controls.size(); ++i) {
        const dialog_control& c = controls[i];
        // Created in template order, which is the tab order.
        ASSERT_NE(w, nullptr) << "fewer windows than controls";
        SCOPED_TRACE(std::string(c.text) + " (" + std::to_string(c.id) + ")");
        EXPECT_EQ(GetDlgCtrlID(w), c.id);
        EXPECT_EQ(text_of(w), c.text);
        EXPECT_TRUE(same(place_in(d, w), pixels(d, c.rect)));
        const LONG s = created_styles_[i + 1].style;
        const LONG ex = created_styles_[i + 1].ex_style;
        EXPECT_TRUE((s & (WS_CHILD | WS_VISIBLE)) == (WS_CHILD | WS_VISIBLE));
        switch (c.kind) {
        case kind::label:
            ++labels;
            EXPECT_EQ(class_of(w), L"Static");
            EXPECT_EQ(s & SS_TYPEMASK, SS_LEFT);
            EXPECT_TRUE(s & SS_CENTERIMAGE);
            EXPECT_TRUE(s & WS_GROUP);
            break;
        case kind::edit:
            ++edits;
            EXPECT_EQ(class_of(w), L"Edit");
            EXPECT_EQ(s & (ES_AUTOHSCROLL | WS_TABSTOP), ES_AUTOHSCROLL | WS_TABSTOP);
            // The dialog manager draws a bordered edit with the sunken edge.
            EXPECT_TRUE((s & WS_BORDER) || (ex & WS_EX_CLIENTEDGE));
            EXPECT_EQ((s & ES_PASSWORD) != 0, c.id == mxd::idc_lastfm_password);
            break;
        case kind::radio_button:
            ++radios;
            EXPECT_EQ(class_of(w), L"Button");
            EXPECT_EQ(s & BS_TYPEMASK, BS_AUTORADIOBUTTON);
            EXPECT_EQ(s & WS_GROUP, 0);  // the six share one group
            break;
        case kind::check_box:
            ++checks;
            EXPECT_EQ(class_of(w), L"Button");
            EXPECT_EQ(s & BS_TYPEMASK, BS_AUTOCHECKBOX);
            EXPECT_TRUE(s & WS_TABSTOP);
            EXPECT_TRUE(text_fits_beside_check(w)) << "text cut off";
            break;
        }
        w = GetWindow(w, GW_HWNDNEXT);
    }
    EXPECT_EQ(w, nullptr) << "more windows than controls";
    EXPECT_EQ(labels, 12);
    EXPECT_EQ(edits, 11);
    EXPECT_EQ(radios, 6);
    EXPECT_EQ(checks, 4);
}

TEST_F(PreferencesDialogWin32, ARadioClickUnchecksTheOtherFive) {
    HWND d = hwnd(dialog_);
    ASSERT_NE(d, nullptr);
    uButtonSetCheck(d, mxd::idc_prefer_shortest, true);
    uButtonSetCheck(d, mxd::idc_prefix_lfm, true);
    SendMessageW(GetDlgItem(d, mxd::idc_prefer_lowest_bitrate), BM_CLICK, 0, 0);
    for (int id = mxd::idc_prefer_highest_bitrate; id <= mxd::idc_prefer_oldest; ++id)
        EXPECT_EQ(uButtonGetCheck(d, id), id == mxd::idc_prefer_lowest_bitrate) << id;
    EXPECT_TRUE(uButtonGetCheck(d, mxd::idc_prefix_lfm));  // check boxes are no radios
    EXPECT_EQ(handler_.commands, (std::vector<note>{{mxd::idc_prefer_lowest_bitrate, clicked}}));
}

// A dialog of its own: two radio groups, the first also holding a check box; ids as in the model's
// tests.
enum : int { idc_name = 10, idc_a = 11, idc_b = 12, idc_flag = 13, idc_manual = 14, idc_c = 15, idc_d = 16 };

constexpr dialog_control controls[] = {
    {dialog_no_id, kind::label, {0, 0, 50, 10}, "Name :", st::group_start},
    {idc_name, kind::edit, {50, 0, 50, 10}, "initial", st::tab_stop},
    {idc_a, kind::radio_button, {0, 10, 50, 10}, "A", st::auto_radio},
    {idc_b, kind::radio_button, {0, 20, 50, 10}, "B", st::auto_radio},
    {idc_flag, kind::check_box, {0, 30, 50, 10}, "Flag", st::auto_check},
    {idc_manual, kind::check_box, {0, 40, 50, 10}, "Manual", 0},
    {idc_c, kind::radio_button, {0, 50, 50, 10}, "C", st::auto_radio | st::group_start},
    {idc_d, kind::radio_button, {0, 60, 50, 10}, "D", st::auto_radio},
};
constexpr dialog_template test_dialog = {
    7, 100, 80, "MS Shell Dlg", 8, dialog_frame_style::child, controls};

class DialogWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(host_.get(), nullptr) << "no window: " << host_.failure();
        dialog_ = dialog_ptr(create_dialog(test_dialog, host_.get(), handler_));
        d_ = hwnd(dialog_);
    }
    bool check(int id) { return uButtonGetCheck(d_, id); }
    void click(int id) { SendMessageW(GetDlgItem(d_, id), BM_CLICK, 0, 0); }

    host_window host_;
    recorder handler_;
    dialog_ptr dialog_;
    HWND d_ = nullptr;
};

TEST_F(DialogWin32, InitSeesTheControlsBeforeCreateReturns) {
    EXPECT_EQ(handler_.init_handle, dialog_.get());
    EXPECT_TRUE(handler_.init_found_control);
    EXPECT_EQ(handler_.init_text, "initial");
    EXPECT_TRUE(handler_.commands.empty());
}

TEST_F(DialogWin32, ClicksFollowTheAutoRulesWithinTheirGroup) {
    uButtonSetCheck(d_, idc_a, true);
    uButtonSetCheck(d_, idc_c, true);
    // Setting checks from code notifies nothing and leaves the group alone.
    uButtonSetCheck(d_, idc_flag, true);
    uButtonSetCheck(d_, idc_b, true);
    EXPECT_TRUE(check(idc_a));
    uButtonSetCheck(d_, idc_b, false);
    EXPECT_TRUE(handler_.commands.empty());

    click(idc_b);
    EXPECT_FALSE(check(idc_a));
    EXPECT_TRUE(check(idc_b));
    EXPECT_TRUE(check(idc_flag));
    EXPECT_TRUE(check(idc_c));  // the next group is not touched
    click(idc_d);
    EXPECT_FALSE(check(idc_c));
    EXPECT_TRUE(check(idc_b));
    click(idc_flag);
    EXPECT_FALSE(check(idc_flag));
    // A check box without the auto style only reports the click.
    click(idc_manual);
    EXPECT_FALSE(check(idc_manual));
    EXPECT_EQ(handler_.commands,
              (std::vector<note>{
                  {idc_b, clicked}, {idc_d, clicked}, {idc_flag, clicked}, {idc_manual, clicked}}));
}

TEST_F(DialogWin32, TextsAreUtf8AndEditsNotifyWhoeverChangesThem) {
    // Two-byte, three-byte and four-byte (a surrogate pair in UTF-16) sequences.
    const std::string text = "Bj\xC3\xB6rk \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5";
    ASSERT_TRUE(uSetDlgItemText(d_, idc_name, text));
    EXPECT_EQ(uGetDlgItemText(d_, idc_name), text);
    EXPECT_EQ(GetWindowTextLengthW(GetDlgItem(d_, idc_name)), 11);
    // Typing: the edit replaces its selection as it does for keys.
    HWND edit = GetDlgItem(d_, idc_name);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"typed"));
    EXPECT_EQ(uGetDlgItemText(d_, idc_name), "typed");
    // A label's text changes without a notification.
    SetWindowTextW(GetWindow(d_, GW_CHILD), L"Other :");
    EXPECT_EQ(handler_.commands, (std::vector<note>{{idc_name, changed}, {idc_name, changed}}));
}

TEST_F(DialogWin32, UnknownIdsAndPlainLabelsAreRefused) {
    EXPECT_FALSE(uSetDlgItemText(d_, 999, "x"));
    EXPECT_EQ(uGetDlgItemText(d_, 999), "");
    // GetDlgItem would find the first plain label under -1; the helpers must not.
    EXPECT_FALSE(uSetDlgItemText(d_, dialog_no_id, "x"));
    EXPECT_EQ(uGetDlgItemText(d_, dialog_no_id), "");
    EXPECT_EQ(text_of(GetWindow(d_, GW_CHILD)), "Name :");
    // Checks only on check boxes and radio buttons.
    uButtonSetCheck(d_, idc_name, true);
    EXPECT_FALSE(uButtonGetCheck(d_, idc_name));
    EXPECT_FALSE(uButtonGetCheck(d_, 999));
    EXPECT_FALSE(uSetDlgItemText(nullptr, idc_name, "x"));
    EXPECT_TRUE(handler_.commands.empty());
}

TEST(DialogWin32Creation, FailuresThrowWithTheReasonAndDestroyFrees) {
    constexpr dialog_control twice[] = {
        {5, kind::edit, {0, 0, 10, 10}, "", 0},
        {dialog_no_id, kind::label, {0, 0, 10, 10}, "", 0},
        {dialog_no_id, kind::label, {0, 0, 10, 10}, "", 0},
        {5, kind::check_box, {0, 0, 10, 10}, "", 0},
    };
    const dialog_template t = {9, 10, 10, "MS Shell Dlg", 8, dialog_frame_style::child, twice};
    host_window host;
    ASSERT_NE(host.get(), nullptr) << "no window: " << host.failure();
    recorder r;
    try {
        create_dialog(t, host.get(), r);
        ADD_FAILURE() << "two controls with id 5 were accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "dialog template 9 has two controls with id 5");
    }
    EXPECT_EQ(r.init_handle, nullptr);

    // A child needs a parent window.
    try {
        create_dialog(test_dialog, nullptr, r);
        ADD_FAILURE() << "a child dialog was created without a parent";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("dialog template 7 could not be created: ", 0), 0u)
            << e.what();
    }

    HWND made = static_cast<HWND>(create_dialog(test_dialog, host.get(), r));
    ASSERT_TRUE(IsWindow(made));
    destroy_dialog(made);
    EXPECT_FALSE(IsWindow(made));
    destroy_dialog(nullptr);
}

}  // namespace
