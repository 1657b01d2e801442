// win_host: the Windows stand-in for the player. Loads foo_mixdrift.dll and offers it the host's
// services in Win32 (console pane and standard output, core API, the library of a TSV manifest,
// the metadb lock, playlists in a file, background jobs with progress windows, WinHTTP, BCrypt
// MD5, files under UTF-16 paths, the system's file dialogs) behind a window with the module's
// menus, list views, its context menu and its preferences page.
//
//   win_host [--module DLL] [--profile DIR] [--library FILE.tsv] [--script FILE]
//            [--request-time SECONDS] [--test-ca FILE.pem]
//
// The profile (default %APPDATA%\Mixdrift) holds the module's settings (settings.bin) and the
// playlists (playlists.txt); the library is read from FILE.tsv (default: library.tsv in the
// profile). With --script the steps run and the program exits with their status (see
// script_runner.h); otherwise the window stays until it is closed. --request-time (1 to 3600,
// default 60) is the longest one feed request may take, as in the Linux host. --test-ca is for
// tests: HTTPS servers are then checked against that authority alone (test_authority.h).
#include <windows.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "core_services.h"
#include "host/common/library/manifest_reader.h"
#include "main_window.h"
#include "preferences_window.h"
#include "script_runner.h"
#include "sdk/services/component.h"
#include "sdk/text_win32.h"
#include "test_authority.h"
#include "win_files.h"
#include "win_host_app.h"
#include "winhttp_client.h"

namespace winhost {

app::app() = default;
// The windows and the module before the services they may still use.
app::~app() {
    preferences.reset();
    window.reset();
}

namespace {

constexpr const char* module_file_name = "foo_mixdrift.dll";

enum : int { exit_ok = 0, exit_failure = 1, exit_usage = 2 };

std::wstring folder_of_exe() {
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

std::wstring app_data_folder() {
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetEnvironmentVariableW(L"APPDATA", path, static_cast<DWORD>(std::size(path)));
    if (n == 0 || n >= std::size(path)) return folder_of_exe() + L"Mixdrift";
    return std::wstring(path, n) + L"\\Mixdrift";
}

// Whole seconds from 1 to 3600.
bool parse_seconds(const std::wstring& text, std::chrono::milliseconds& out) {
    if (text.empty() || text.size() > 4) return false;
    unsigned n = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        n = n * 10 + static_cast<unsigned>(c - L'0');
    }
    if (n < 1 || n > 3600) return false;
    out = std::chrono::seconds(n);
    return true;
}

bool parse_options(int argc, wchar_t** argv, app_options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::wstring word = argv[i];
        if (word == L"--request-time") {
            if (i + 1 == argc || !parse_seconds(argv[++i], o.request_time)) {
                error = "--request-time needs a number of seconds from 1 to 3600";
                return false;
            }
            continue;
        }
        std::wstring* slot = word == L"--module"    ? &o.module_path
                             : word == L"--profile" ? &o.profile_dir
                             : word == L"--library" ? &o.library_path
                             : word == L"--script"  ? &o.script_path
                             : word == L"--test-ca" ? &o.test_ca_path
                                                    : nullptr;
        if (!slot) {
            error = "unknown argument '" + mxd::to_utf8(word) + "'";
            return false;
        }
        if (i + 1 == argc) {
            error = mxd::to_utf8(word) + " needs a value";
            return false;
        }
        *slot = argv[++i];
    }
    if (o.module_path.empty()) o.module_path = folder_of_exe() + mxd::to_utf16(module_file_name);
    if (o.profile_dir.empty()) o.profile_dir = app_data_folder();
    if (o.library_path.empty()) o.library_path = o.profile_dir + L"\\library.tsv";
    return true;
}

// The manifest; an absent file is an empty library.
std::vector<host::track_record> read_library(const std::wstring& path) {
    auto bytes = read_whole_file(path);
    if (!bytes) return {};
    std::istringstream in(*bytes);
    host::manifest_reader reader(in, mxd::to_utf8(path));
    std::vector<host::track_record> tracks;
    std::unordered_set<std::string> paths;
    host::track_record t;
    while (reader.next(t)) {
        if (!paths.insert(t.path).second)
            reader.fail(reader.line(), "the path '" + t.path + "' is given twice");
        tracks.push_back(std::move(t));
    }
    return tracks;
}

void install_services(app& a, std::shared_ptr<const test_authority> authority) {
    a.out.install(a.services);
    install_core_api(a.services, a.main_hwnd);
    a.library->install(a.services);
    a.playlists->install(a.services, [&a](const std::string& line) { a.out.host_line(line); });
    a.jobs->install(a.services);
    http_client_options http;
    http.request_time = a.options.request_time;
    http.report_failure = [&a](const std::string& why) { a.out.host_line("a download failed: " + why); };
    http.authority = std::move(authority);
    install_http_client(a.services, std::move(http));
    install_hasher_md5(a.services);
    install_filesystem(a.services);
    install_file_dialog(a.services, a.dialogs);
}

// Loads the module with its stored settings and runs its start-up hooks; false when it could
// not be loaded at all.
bool start_module(app& a, bool& settings_readable, std::wstring& settings_path) {
    std::string error;
    a.module = win_module::load(a.options.module_path, a.services, error);
    if (!a.module) {
        a.out.host_line(error);
        return false;
    }
    settings_path = a.options.profile_dir + L"\\settings.bin";
    settings_readable = true;
    try {
        if (auto stored = read_whole_file(settings_path))
            if (!a.module->client().set_config(stored->data(), stored->size())) {
                settings_readable = false;
                a.out.host_line("the stored settings cannot be read; using defaults (they are kept "
                                "as they are and not saved over)");
            }
    } catch (const std::exception& e) {
        settings_readable = false;
        a.out.host_line(e.what());
    }
    a.module->client().services_init(true);
    for (auto& check : a.module->services<component_installation_validator>())
        if (!check->is_installed_correctly())
            a.out.host_line("the module is installed as '" + a.module->file_name() +
                            "', but it must be named '" + module_file_name +
                            "'; it may not work as intended");
    for (auto& hook : a.module->services<initquit>()) hook->on_init();
    return true;
}

// Runs the quit hooks and saves changed settings; false when they could not be saved.
bool stop_module(app& a, bool settings_readable, const std::wstring& settings_path) {
    for (auto& hook : a.module->services<initquit>()) hook->on_quit();
    bool ok = true;
    if (settings_readable) {
        std::string stream;
        byte_sink_std sink(stream);
        a.module->client().get_config(sink);
        try {
            if (stream.empty()) throw std::runtime_error("the module gave no settings");
            if (read_whole_file(settings_path) != stream) replace_file(settings_path, stream);
        } catch (const std::exception& e) {
            a.out.host_line(std::string("cannot save the settings: ") + e.what());
            ok = false;
        }
    }
    a.module->client().services_init(false);
    return ok;
}

int run(app& a) {
    std::shared_ptr<const test_authority> authority;
    if (!a.options.test_ca_path.empty()) {
        std::string why = "cannot be read";
        auto pem = read_whole_file(a.options.test_ca_path);
        if (pem) authority = test_authority::from_pem(*pem, why);
        if (!authority) {
            a.out.host_line("--test-ca " + mxd::to_utf8(a.options.test_ca_path) + ": " + why);
            return exit_failure;
        }
    }
    try {
        make_folders(a.options.profile_dir);
        a.library = std::make_unique<manifest_library>(read_library(a.options.library_path));
        a.playlists = std::make_unique<playlist_file>(a.options.profile_dir + L"\\playlists.txt", *a.library);
    } catch (const std::exception& e) {
        a.out.host_line(e.what());
        return exit_failure;
    }
    a.jobs = std::make_unique<progress_windows>(a.tasks, [&a](const std::string& line) { a.out.host_line(line); });
    a.window = std::make_unique<main_window>(a);
    a.preferences = std::make_unique<preferences_window>(a);
    std::string error;
    if (!a.window->create(error)) {
        a.out.host_line(error);
        return exit_failure;
    }
    a.main_hwnd = a.window->hwnd();
    a.tasks.set_window(a.main_hwnd);
    a.jobs->set_owner(a.main_hwnd);
    a.playlists->on_change([&a] { PostMessageW(a.main_hwnd, wm_playlists_changed, 0, 0); });
    install_services(a, std::move(authority));

    bool settings_readable = false;
    std::wstring settings_path;
    if (!start_module(a, settings_readable, settings_path)) return exit_failure;

    int code = exit_ok;
    if (!a.options.script_path.empty()) {
        code = run_script(a, a.options.script_path);
        // The script's jobs end before the module does.
        a.jobs->runner().abort_all();
        MSG m;
        while (a.jobs->runner().running() > 0 && GetMessageW(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    } else {
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    a.preferences->close();
    if (!stop_module(a, settings_readable, settings_path) && code == exit_ok) code = exit_failure;
    return code;
}

}  // namespace

}  // namespace winhost

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    winhost::app a;
    std::string error;
    if (!argv || !winhost::parse_options(argc, argv, a.options, error)) {
        a.out.host_line(error.empty() ? "cannot read the command line" : error);
        a.out.host_line("usage: win_host [--module DLL] [--profile DIR] [--library FILE.tsv] [--script FILE] [--request-time SECONDS] [--test-ca FILE.pem]");
        return winhost::exit_usage;
    }
    int code = winhost::run(a);
    LocalFree(argv);
    return code;
}
