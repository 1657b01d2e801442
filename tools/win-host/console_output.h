// Everything the Windows host prints: the module's console lines as given, the host's own lines
// after "win-host: ", and the script's listings; texts it did not write itself pass the same
// sanitiser as on Linux (host/common/display_text.h). Each goes to standard output (UTF-8, one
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
    // Standard output only, as given: the caller passes each cell through display_text.
    void listing(std::string_view text);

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
