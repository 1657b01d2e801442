/*
 * Gives the module its view of the host's main window and main thread, and an MD5 service that
 * passes straight through to md5_bcrypt. Each install function creates one object and registers it
 * under its interface's GUID.
 */
#include "core_services.h"

#include "md5_bcrypt.h"
#include "sdk/services/core_api.h"
#include "sdk/services/hasher_md5.h"

namespace winhost {

namespace {

class core_api_impl : public core_api {
    MXD_IMPLEMENTS(core_api)
public:
    // Remembers the constructing thread's id, which is_main_thread later compares with the
    // caller's.
    explicit core_api_impl(const HWND& main) : main_(main), thread_(GetCurrentThreadId()) {}
    window_handle get_main_window() noexcept override { return main_; }
    bool is_main_thread() noexcept override { return GetCurrentThreadId() == thread_; }

private:
    // A reference to the host's variable, which must outlive this service.
    const HWND& main_;
    DWORD thread_;
};

class md5_impl : public hasher_md5 {
    MXD_IMPLEMENTS(hasher_md5)
public:
    bool process(const void* data, size_t size, uint8_t digest[16]) noexcept override {
        return mxd::win::md5_bcrypt(data, size, digest);
    }
};

}  // namespace

void install_core_api(host::service_registry& services, const HWND& main_window) {
    auto c = service_new<core_api_impl>(main_window);
    services.add(core_api::class_guid, static_cast<core_api*>(c.get()));
}

void install_hasher_md5(host::service_registry& services) {
    auto m = service_new<md5_impl>();
    services.add(hasher_md5::class_guid, static_cast<hasher_md5*>(m.get()));
}

}  // namespace winhost
