// What one run of the Windows host holds: the services it offers the module, the library and
// playlists, the jobs, the loaded module and the windows.
#pragma once

#include <windows.h>

#include <chrono>
#include <memory>
#include <string>

#include "console_output.h"
#include "file_services.h"
#include "host/common/service_registry.h"
#include "manifest_library.h"
#include "playlist_file.h"
#include "progress_windows.h"
#include "win_module.h"
#include "window_messages.h"

namespace winhost {

class main_window;
class preferences_window;

struct app_options {
    std::wstring module_path;   // foo_mixdrift.dll
    std::wstring profile_dir;   // settings and playlists; default %APPDATA%\Mixdrift
    std::wstring library_path;  // the TSV manifest; default library.tsv in the profile
    std::wstring script_path;   // --script: run these steps, then exit
    std::wstring test_ca_path;  // --test-ca: tests' own HTTPS authority (PEM)
    // --request-time: the longest one feed request may take (a signed call: half)
    std::chrono::milliseconds request_time{60000};
};

struct app {
    app_options options;
    host::service_registry services;
    console_output out;
    window_task_queue tasks;
    dialog_script dialogs;
    HWND main_hwnd = nullptr;
    std::unique_ptr<manifest_library> library;
    std::unique_ptr<playlist_file> playlists;
    std::unique_ptr<progress_windows> jobs;
    std::unique_ptr<main_window> window;
    std::unique_ptr<preferences_window> preferences;
    std::unique_ptr<win_module> module;

    app();
    ~app();
};

}  // namespace winhost
