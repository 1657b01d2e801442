/*
 * Adds a likely cause to the system's error text when wine refused a window without an error code.
 * An export of ntdll tells wine from Windows, and the DISPLAY variable then decides which
 * explanation is appended.
 */
#include "window_failure.h"

#include "sdk/text_win32.h"

namespace mxd::win {

namespace {

bool under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace

std::string window_failure_reason(DWORD error) {
    std::string why = windows_error_text(error);
    // A nonzero code already explains the failure.
    if (error != 0 || !under_wine()) return why;
    char display[256];
    DWORD n = GetEnvironmentVariableA("DISPLAY", display, sizeof display);
    if (n == 0 || n >= sizeof display)
        return why + ": wine has no display (DISPLAY is not set)";
    return why + ": the wine desktop has no display although DISPLAY=" + std::string(display, n) +
           " here; a wine server started without a display is still running in this prefix "
           "(end it with wineserver -k, wait with wineserver -w)";
}

}  // namespace mxd::win
