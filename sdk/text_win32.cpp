/*
 * Converts between UTF-8 and UTF-16 by calling Windows twice, first to measure and then to fill,
 * and builds a readable message for an error code on top of the second conversion. Empty text
 * returns early because Windows rejects a zero length.
 */
#include "sdk/text_win32.h"

#include <windows.h>

namespace mxd {

std::wstring to_utf16(std::string_view text) {
    if (text.empty()) return {};
    const int in = static_cast<int>(text.size());
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), in, nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), in, out.data(), n);
    return out;
}

std::string to_utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int in = static_cast<int>(text.size());
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), in, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), in, out.data(), n, nullptr, nullptr);
    return out;
}

std::string windows_error_text(uint32_t code) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string s;
    try {
        if (n != 0) s = to_utf8(std::wstring_view(text, n));
    } catch (...) {
        s.clear();
    }
    // The system allocated this buffer, so it is released here, after the catch, even when the
    // conversion threw.
    if (text) LocalFree(text);
    // System messages tend to end in a full stop and a line break: "Not found.\r\n" becomes "Not
    // found", ready for the number.
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    std::string number = "error " + std::to_string(code);
    return s.empty() ? number : s + " (" + number + ")";
}

}  // namespace mxd
