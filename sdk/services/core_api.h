#pragma once

#include "sdk/service.h"

// A native window: HWND on Windows; on Linux whatever the host hands out (the dialog model uses it
// for its dialogs).
using window_handle = void*;

class core_api : public service_base {
    MXD_INTERFACE(core_api, service_base, "{68128DC0-8353-4030-8921-0240C127E0CF}")
    virtual window_handle get_main_window() noexcept = 0;
    // False on any thread but the host's main (user-interface) thread.
    virtual bool is_main_thread() noexcept = 0;
};
