// Everything the Windows host prints: the module's console lines exactly as given, the host's own
// lines after "win-host: ", and the script's listings. Each goes to standard output (UTF-8, one
// line each, under one lock) and, for console and host lines, to the console pane of the window.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <string_view>

#include "host/common/service_registry.h"

namespace winhost {

class console_output {
public:
    // The pane (an edit control) and the window that appends to it on wm_console_line.
    void set_pane(HWND owner) { owner_ = owner; }

    void console_line(std::string_view line);  // from the module
    void host_line(std::string_view text);     // prefixed with "win-host: "
    void listing(std::string_view text);       // standard output only, as given

    // Offers console.
    void install(host::service_registry& services);

    // Main thread, on wm_console_line.
    static void append_to_pane(HWND pane, LPARAM lp);

private:
    void write(std::string_view text);
    void to_pane(std::string_view line);

    std::mutex mutex_;
    HWND owner_ = nullptr;
};

}  // namespace winhost
