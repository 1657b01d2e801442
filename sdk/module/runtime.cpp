/*
 * Keeps what the host hands over (its pointer, the module's path and name, the services flag) and
 * answers queries from it. Helpers that need a service fetch it per call through try_service and
 * fall back to a default when it is absent, so they also work without a host.
 */
#include "sdk/module/runtime.h"

#include <atomic>

#include "sdk/services/console.h"

namespace mxd {

namespace {
std::atomic<host_api*> g_host{nullptr};
std::atomic<bool> g_services_available{false};
}  // namespace

host_api* host() noexcept { return g_host.load(); }
void set_host(host_api* api) noexcept { g_host.store(api); }

std::string& module_path_storage() {
    static std::string s;
    return s;
}
std::string& module_name_storage() {
    static std::string s;
    return s;
}
const std::string& module_path() { return module_path_storage(); }
const std::string& module_file_name() { return module_name_storage(); }

void set_services_available(bool v) noexcept { g_services_available.store(v); }
bool services_available() noexcept { return g_services_available.load(); }

void console_print(std::string_view line) {
    // The copy gives print a zero-terminated string, which a string_view need not be; without a
    // console the line is dropped.
    if (auto c = try_service<console>()) c->print(std::string(line).c_str());
}

bool main_thread_check() noexcept {
    // Answers before core_api is requested, so the host is not called while its services are
    // unavailable.
    if (!services_available()) return true;
    auto core = try_service<core_api>();
    return !core || core->is_main_thread();
}

window_handle main_window() noexcept {
    auto core = try_service<core_api>();
    return core ? core->get_main_window() : nullptr;
}

}  // namespace mxd
