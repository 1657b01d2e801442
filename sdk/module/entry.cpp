// The module's only export and its client object.
#include <string>

#include "sdk/module/cfg_var.h"
#include "sdk/module/runtime.h"
#include "sdk/services/host_api.h"

namespace mxd {
std::string& module_path_storage();
std::string& module_name_storage();
void set_services_available(bool v) noexcept;
}  // namespace mxd

namespace {

// Passes the host's calls on to the module's state: the registered services, the settings stream
// and the values kept in runtime.cpp. Exceptions are caught here, because one escaping a noexcept
// function would terminate the process.
class client_impl final : public foobar2000_client {
public:
    uint32_t get_version() noexcept override { return client_version; }
    service_factory_base* get_service_list() noexcept override {
        return service_factory_base::list_head();
    }
    void get_config(byte_sink& out) noexcept override {
        try {
            // Built in full before writing, so a failure while building it leaves out untouched.
            std::string s = mxd::cfg_write_stream();
            out.write(s.data(), s.size());
        } catch (...) {
        }
    }
    bool set_config(const void* data, size_t size) noexcept override {
        try {
            return mxd::cfg_read_stream(std::string_view(static_cast<const char*>(data), size));
        } catch (...) {
            return false;
        }
    }
    void set_library_path(const char* path, const char* name) noexcept override {
        try {
            mxd::module_path_storage() = path ? path : "";
            mxd::module_name_storage() = name ? name : "";
        } catch (...) {
        }
    }
    void services_init(bool available) noexcept override {
        mxd::set_services_available(available);
    }
    bool is_debug() noexcept override { return false; }
};

}  // namespace

MXD_EXPORT foobar2000_client* foobar2000_get_interface(host_api* api, void* /*instance*/) {
    // Created on the first call and shared by later ones, whereas the host pointer is replaced on
    // each call.
    static client_impl client;
    mxd::set_host(api);
    return &client;
}
