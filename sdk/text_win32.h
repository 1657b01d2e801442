// Windows text at the edges of our UTF-8 code: UTF-8 <-> UTF-16 for the wide Windows calls, and
// the system's text for an error code. Windows builds only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mxd {

// Malformed input becomes U+FFFD in either direction, never an error. Throw std::bad_alloc only.
std::wstring to_utf16(std::string_view text);
std::string to_utf8(std::wstring_view text);

// "The system cannot find the file specified (error 2)"; "error N" when the system has no text.
std::string windows_error_text(uint32_t code);

}  // namespace mxd
