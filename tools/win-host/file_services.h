// Files and file dialogs for the module, on the Win32 file APIs with UTF-16 paths: the module's
// UTF-8 paths are converted at this edge only. The dialogs are the system's
// GetOpenFileNameW/GetSaveFileNameW; a script answers them by typing the name into the dialog and
// pressing its OK button.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "host/common/service_registry.h"

namespace winhost {

// What the next file dialog is answered with, for --script. While scripted, a dialog without an
// answer is cancelled at once (nobody is there to answer it).
struct dialog_script {
    bool scripted = false;
    std::optional<std::wstring> next_answer;
    // Told when a dialog was cancelled for want of an answer.
    std::string unanswered_title;
};

void install_filesystem(host::service_registry& services);
void install_file_dialog(host::service_registry& services, dialog_script& script);

}  // namespace winhost
