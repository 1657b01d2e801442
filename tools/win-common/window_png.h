// Pictures of windows as they are drawn, saved as PNG files.
#pragma once

#include <string>

#include <windows.h>

namespace mxd::win {

// Copies the window as the display shows it (BitBlt from its window DC: wine's PrintWindow leaves
// the child windows out) and writes it as an 8-bit RGB PNG to path (UTF-8). The window must be
// shown and painted. Returns "" on success, else what failed (a blank picture counts as failed).
std::string save_window_png(HWND window, const std::string& path);

// The same for an area of the screen in screen coordinates, with whatever is drawn over it
// (a pop-up menu, a progress window).
std::string save_screen_png(const RECT& area, const std::string& path);

}  // namespace mxd::win
