// The module's side of the host connection: what the host handed over at load, and small helpers
// for asking it for services.
#pragma once

#include <string>
#include <string_view>

#include "sdk/format.h"
#include "sdk/service.h"
#include "sdk/services/core_api.h"
#include "sdk/services/host_api.h"

namespace mxd {

// Set by foobar2000_get_interface (tests call it with their own host).
host_api* host() noexcept;
void set_host(host_api* api) noexcept;

// The module file as the host loaded it.
const std::string& module_path();
const std::string& module_file_name();

// Whether the host has said its services are available.
bool services_available() noexcept;

// The host's service of class T, or null when the host offers none.
template <class T>
service_ptr_t<T> try_service() noexcept {
    host_api* api = host();
    if (!api) return {};
    service_base* s = api->find_service(T::class_guid);
    if (!s) return {};
    // The host hands out the pointer as the interface it was asked for.
    return service_ptr_t<T>::attach(static_cast<T*>(s));
}

// One console line, exactly as given.
void console_print(std::string_view line);
// printf-style, with the values always arguments (see sdk/format.h).
template <class... A>
void console_printf(std::string_view fmt, const A&... args) {
    console_print(format(fmt, args...));
}

// True on the host's main thread, and always while the host's services are not available.
bool main_thread_check() noexcept;
window_handle main_window() noexcept;

}  // namespace mxd
