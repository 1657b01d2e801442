/*
 * Loads the module's DLL by its full path, looks up its one export and starts the module through
 * it. A step that fails leaves the reason in error and returns null, and the half-built object
 * then undoes what was done through its own destructor.
 */
#include "win_module.h"

#include "sdk/text_win32.h"

namespace winhost {

std::unique_ptr<win_module> win_module::load(const std::wstring& path, host_api& api,
                                             std::string& error) {
    std::unique_ptr<win_module> m(new win_module());
    wchar_t full[MAX_PATH * 4];
    DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
    // Zero means failure, while a path too long for the buffer gives the size it would need;
    // neither leaves a usable path in full.
    if (n == 0 || n >= std::size(full)) {
        error = "cannot make a full path of '" + mxd::to_utf8(path) + "'";
        return nullptr;
    }
    const std::string full_utf8 = mxd::to_utf8(full);
    m->handle_ = LoadLibraryW(full);
    if (!m->handle_) {
        error = "cannot load module '" + full_utf8 + "': " + mxd::windows_error_text(GetLastError());
        return nullptr;
    }
    // The step through a plain function pointer keeps compilers from warning about a cast between
    // unlike function types.
    auto entry = reinterpret_cast<foobar2000_get_interface_t>(
        reinterpret_cast<void (*)()>(GetProcAddress(m->handle_, "foobar2000_get_interface")));
    if (!entry) {
        error = "'" + full_utf8 + "' has no foobar2000_get_interface export";
        return nullptr;
    }
    m->file_name_ = full_utf8.substr(full_utf8.find_last_of("\\/") + 1);
    m->client_ = m->start(entry, api, m->handle_, full_utf8, m->file_name_, error);
    if (!m->client_) return nullptr;
    return m;
}

win_module::~win_module() {
    // The module's services run code inside the DLL, so they have to go before it is unloaded.
    release_services();
    if (handle_) FreeLibrary(handle_);
}

}  // namespace winhost
