// Why a top-level window could not be created, for the failure line of a program that needs one.
#pragma once

#include <windows.h>

#include <string>

namespace mxd::win {

// `error` is GetLastError() right after the failed call. Wine refuses windows without an error
// code when its desktop has no display: every process of a wine server shares the desktop of the
// first one, so a server started without DISPLAY refuses windows even to a process that has one.
std::string window_failure_reason(DWORD error);

}  // namespace mxd::win
