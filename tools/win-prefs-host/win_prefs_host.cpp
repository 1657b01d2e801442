// Opens the module's preferences page the way the player does and checks it as a user would:
//   win_prefs_host PATH-TO-DLL PATH-TO-PNG
// Loads foo_mixdrift.dll with a small host (prefs_host_services.h), finds the registered
// preferences_page_v3, shows its page in a window, types into the boxes with SetDlgItemTextW,
// clicks a radio button, applies and checks the boxes and the settings stream, resets, and saves
// a picture of the page. One line per check; exit code 0 when every check passed, 1 when one
// failed, 64 usage, 65 when the module or its page cannot be opened.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "module_handle.h"
#include "prefs_host_services.h"
#include "sdk/guid.h"
#include "sdk/services/component.h"
#include "sdk/services/preferences.h"
#include "sdk/text_win32.h"
#include "settings_stream.h"
#include "window_failure.h"
#include "window_png.h"

namespace {

using mxd::to_utf16;
using mxd::to_utf8;

// The page's controls (template 101).
enum : int {
    idc_user = 1001,
    idc_password = 1002,
    idc_tracks_feed_limit = 1003,
    idc_path_preference = 1011,
    idc_first_check = 1012,
    idc_prefer_lowest_bitrate = 1016,
    idc_last_button = 1020,
};

// Settings records the checks read (the module's GUIDs of these settings).
constexpr GUID setting_user = mxd::guid_literal("{2AF28116-BC8D-4D16-B87E-E35E2B4B1468}");
constexpr GUID setting_password = mxd::guid_literal("{3A9E2774-9C71-4DDE-841D-211532D1B13E}");
constexpr GUID setting_tracks_feed_limit = mxd::guid_literal("{A8DAE287-113E-4AA8-9DDB-58EF64B3C165}");
constexpr GUID setting_top_tags = mxd::guid_literal("{04E0E9CA-6989-43B4-835D-C162409AA5F2}");
constexpr GUID setting_track_preference = mxd::guid_literal("{0B74977E-913C-4BCD-AEAF-C7352C87659C}");

int failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("win-prefs-host: %s %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok) ++failures;
}

int give_up(const std::string& why) {
    std::printf("win-prefs-host: %s\n", why.c_str());
    return 65;
}

class window {
public:
    explicit window(HWND h) noexcept : h_(h) {}
    window(const window&) = delete;
    window& operator=(const window&) = delete;
    ~window() {
        if (h_) DestroyWindow(h_);
    }
    HWND get() const noexcept { return h_; }

private:
    HWND h_;
};

struct counting_callback final : preferences_page_callback {
    void on_state_changed() noexcept override { ++calls; }
    int calls = 0;
};

LRESULT CALLBACK host_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(w, message, wp, lp);
}

// A window of the preferences frame's kind. A pop-up without a caption: wine leaves such windows
// to no window manager, so closing it does not wait for one that Xvfb lacks.
HWND create_host_window() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = host_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    wc.lpszClassName = L"mxd_prefs_host";
    if (!RegisterClassW(&wc)) return nullptr;
    return CreateWindowExW(0, wc.lpszClassName, L"Preferences", WS_POPUP | WS_CLIPCHILDREN, 0, 0,
                           200, 200, nullptr, nullptr, wc.hInstance, nullptr);
}

// Handles what is queued, for at least `ms` milliseconds (the X server maps and exposes windows
// in its own time).
void pump_messages(DWORD ms = 0) {
    const DWORD start = GetTickCount();
    do {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (ms) Sleep(10);
    } while (GetTickCount() - start < ms);
}

std::string box(HWND page, int id) {
    HWND c = GetDlgItem(page, id);
    std::wstring t(static_cast<size_t>(GetWindowTextLengthW(c)) + 1, L'\0');
    t.resize(static_cast<size_t>(GetWindowTextW(c, t.data(), static_cast<int>(t.size()))));
    return to_utf8(t);
}

void type(HWND page, int id, const std::string& text) {
    SetDlgItemTextW(page, id, to_utf16(text).c_str());
}

bool checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

std::string settings_of(foobar2000_client& client) {
    struct collect final : byte_sink {
        std::string bytes;
        void write(const void* data, size_t size) noexcept override {
            try {
                bytes.append(static_cast<const char*>(data), size);
            } catch (...) {
            }
        }
    } sink;
    client.get_config(sink);
    return sink.bytes;
}

// Everything a user sees on the page: the texts of the boxes and the checks of the buttons.
std::vector<std::string> page_state(HWND page) {
    std::vector<std::string> state;
    for (int id = idc_user; id <= idc_path_preference; ++id) state.push_back(box(page, id));
    for (int id = idc_first_check; id <= idc_last_button; ++id)
        state.push_back(checked(page, id) ? "checked" : "unchecked");
    return state;
}

service_ptr_t<preferences_page_v3> find_page(foobar2000_client& client) {
    for (service_factory_base* f = client.get_service_list(); f; f = f->get_next())
        if (f->get_class_guid() == preferences_page_v3::class_guid)
            return service_ptr_t<preferences_page_v3>::attach(
                static_cast<preferences_page_v3*>(f->instance_create()));
    return {};
}

// The module's start-up and shutdown hooks, as the player calls them.
void for_each_initquit(foobar2000_client& client, void (initquit::*call)() noexcept) {
    for (service_factory_base* f = client.get_service_list(); f; f = f->get_next())
        if (f->get_class_guid() == initquit::class_guid) {
            auto hook = service_ptr_t<initquit>::attach(static_cast<initquit*>(f->instance_create()));
            (hook.get()->*call)();
        }
}

void drive_page(HWND page, preferences_page_instance& instance, foobar2000_client& client,
                mxd::win::prefs_host_api& api, const counting_callback& callback,
                const std::string& png) {
    const std::string first = settings_of(client);
    const std::vector<std::string> defaults = page_state(page);
    auto limit = mxd::win::settings_number(first, setting_tracks_feed_limit);
    check(limit && box(page, idc_tracks_feed_limit) == std::to_string(*limit),
          "the page shows the stored Tracks Feed Limit (" + box(page, idc_tracks_feed_limit) + ")");
    check(!(instance.get_state() & preferences_page_instance::state_changed),
          "a page just opened has nothing to apply");

    // Typing, as the user does: every change reaches the page through EN_CHANGE.
    const int before = callback.calls;
    type(page, idc_user, "Bj\xC3\xB6rk Fan");
    type(page, idc_password, "secret");
    type(page, idc_tracks_feed_limit, "5");
    check(callback.calls >= before + 3, "each typed box told the host (" +
                                            std::to_string(callback.calls - before) + " calls)");
    check(instance.get_state() & preferences_page_instance::state_changed,
          "typed boxes make the page applicable");
    const int before_click = callback.calls;
    SendMessageW(GetDlgItem(page, idc_prefer_lowest_bitrate), BM_CLICK, 0, 0);
    bool only_lowest = true;
    for (int id = 1015; id <= idc_last_button; ++id)
        only_lowest = only_lowest && checked(page, id) == (id == idc_prefer_lowest_bitrate);
    check(only_lowest && callback.calls > before_click,
          "a click on Prefer lowest bit rate checks it alone and tells the host");

    instance.apply();
    const std::string applied = settings_of(client);
    check(box(page, idc_tracks_feed_limit) == "10", "Apply raised Tracks Feed Limit 5 to 10 in the box");
    check(mxd::win::settings_number(applied, setting_tracks_feed_limit) == 10u,
          "Apply stored Tracks Feed Limit 10");
    check(mxd::win::settings_record(applied, setting_user) == "Bj\xC3\xB6rk Fan",
          "Apply stored the user name in UTF-8");
    // MD5 of "secret" through the host's BCrypt hasher.
    check(mxd::win::settings_record(applied, setting_password) == "5ebe2294ecd0e0f08eab7690d2a6ee69",
          "Apply stored the password's MD5 digest");
    check(box(page, idc_password) == "ffffff", "the password box shows the placeholder");
    check(mxd::win::settings_number(applied, setting_track_preference) == 2u,
          "Apply stored track preference 2 (lowest bit rate)");
    std::string tags;
    for (const char* t : mxd::win::canned_top_tags) {
        if (!tags.empty()) tags += '|';
        tags += t;
    }
    check(mxd::win::settings_record(applied, setting_top_tags) == tags,
          "Apply fetched and stored the top tags (" +
              mxd::win::settings_record(applied, setting_top_tags).value_or("none") + ")");
    const auto urls = api.requested_urls();
    check(urls.size() == 1 && urls[0].find("method=tag.getTopTags") != std::string::npos,
          "Apply made one request: " +
              (urls.empty() ? std::string("none") : urls.back().substr(0, urls.back().find('&'))));
    check(!(instance.get_state() & preferences_page_instance::state_changed),
          "after Apply there is nothing left to apply");

    instance.reset();
    check(page_state(page) == defaults, "Reset shows the defaults the page opened with");
    check(mxd::win::settings_number(settings_of(client), setting_tracks_feed_limit) == 10u,
          "Reset leaves the stored settings alone until Apply");
    check(instance.get_state() & preferences_page_instance::state_changed,
          "after Reset the defaults can be applied");

    // The picture: no focus on a control, everything painted.
    SetFocus(GetParent(page));
    RedrawWindow(GetParent(page), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    pump_messages(300);
    std::string error = mxd::win::save_window_png(GetParent(page), png);
    check(error.empty(), "picture of the page saved to " + png + (error.empty() ? "" : ": " + error));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: win_prefs_host PATH-TO-DLL PATH-TO-PNG\n");
        return 64;
    }
    // The page's Apply fetches the top tags: an endpoint and a key for the URL (answered here).
    _putenv_s("MIXDRIFT_ENDPOINT_BASE", "http://ws.invalid");
    _putenv_s("MIXDRIFT_API_KEY", "0123456789abcdef0123456789abcdef");

    window host(create_host_window());
    if (!host.get()) return give_up("no window: " + mxd::win::window_failure_reason(GetLastError()));
    // Outlives the module: whatever it does while it is unloaded still finds its host.
    mxd::win::prefs_host_api api(host.get());

    wchar_t full[MAX_PATH * 4];
    DWORD n = GetFullPathNameW(argv[1], static_cast<DWORD>(std::size(full)), full, nullptr);
    if (n == 0 || n >= std::size(full)) return give_up("bad path");
    module_handle dll(LoadLibraryW(full));
    if (!dll.get()) return give_up("cannot load the module: " + mxd::windows_error_text(GetLastError()));
    auto entry = reinterpret_cast<foobar2000_get_interface_t>(
        reinterpret_cast<void (*)()>(GetProcAddress(dll.get(), "foobar2000_get_interface")));
    if (!entry) return give_up("no export foobar2000_get_interface");

    foobar2000_client* client = entry(&api, dll.get());
    if (!client || client->get_version() != foobar2000_client::client_version)
        return give_up("no client object of version " +
                       std::to_string(foobar2000_client::client_version));
    const std::string path = to_utf8(full);
    client->set_library_path(path.c_str(), path.substr(path.find_last_of('\\') + 1).c_str());
    client->services_init(true);
    for_each_initquit(*client, &initquit::on_init);

    {
        auto page = find_page(*client);
        if (!page) return give_up("the module registers no preferences_page_v3");
        std::string name;
        string_sink_std name_sink(name);
        page->get_name(name_sink);
        check(name == "Mixdrift", "the page is called " + name);

        counting_callback callback;
        std::string error;
        string_sink_std error_sink(error);
        auto instance = service_ptr_t<preferences_page_instance>::attach(
            page->instantiate(host.get(), &callback, error_sink));
        if (!instance) return give_up("instantiate failed: " + error);
        HWND wnd = static_cast<HWND>(instance->get_wnd());
        check(IsWindow(wnd) && GetParent(wnd) == host.get(), "the page is a child of the host window");
        if (!IsWindow(wnd)) return give_up("the page has no window");

        // The host window fits the page, as the preferences frame's page area would.
        RECT r;
        GetWindowRect(wnd, &r);
        SetWindowPos(host.get(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(wnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(wnd, SW_SHOW);
        ShowWindow(host.get(), SW_SHOWNOACTIVATE);
        pump_messages();

        drive_page(wnd, *instance, *client, api, callback, to_utf8(argv[2]));
        instance.release();
        check(!IsWindow(wnd), "closing the page destroyed its window");
    }
    for_each_initquit(*client, &initquit::on_quit);
    client->services_init(false);
    std::printf("win-prefs-host: %d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
