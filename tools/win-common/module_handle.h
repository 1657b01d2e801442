// A loaded DLL, unloaded on every way out.
#pragma once

#include <windows.h>

class module_handle {
public:
    explicit module_handle(HMODULE h) noexcept : h_(h) {}
    module_handle(const module_handle&) = delete;
    module_handle& operator=(const module_handle&) = delete;
    ~module_handle() {
        if (h_) FreeLibrary(h_);
    }
    HMODULE get() const noexcept { return h_; }

private:
    HMODULE h_;
};
