// core_api (the main window, the main-thread check) and hasher_md5 (BCrypt) for the module.
#pragma once

#include <windows.h>

#include "host/common/service_registry.h"

namespace winhost {

// The calling thread is the main thread; `main_window` is read at every call.
void install_core_api(host::service_registry& services, const HWND& main_window);
void install_hasher_md5(host::service_registry& services);

}  // namespace winhost
