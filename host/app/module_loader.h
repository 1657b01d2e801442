// Loads the module file, calls its one export and keeps the services it registered.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sdk/service.h"
#include "sdk/services/host_api.h"

namespace host {

class loaded_module {
public:
    // Opens the file, finds foobar2000_get_interface and hands it `api` and the path. Returns
    // null with the reason in `error`.
    static std::unique_ptr<loaded_module> load(const std::filesystem::path& path, host_api& api,
                                               std::string& error);
    ~loaded_module();
    loaded_module(const loaded_module&) = delete;
    loaded_module& operator=(const loaded_module&) = delete;

    foobar2000_client& client() { return *client_; }
    const std::filesystem::path& path() const { return path_; }

    // Every registered service of interface T, in registration order.
    template <class T>
    std::vector<service_ptr_t<T>> services() const {
        std::vector<service_ptr_t<T>> out;
        for (auto& [guid, s] : services_)
            if (guid == T::class_guid) out.push_back(service_ptr_t<T>(static_cast<T*>(s.get())));
        return out;
    }
    const std::vector<std::pair<GUID, service_ptr_t<service_base>>>& all_services() const {
        return services_;
    }

    // Releases every service reference before the file is closed.
    void release_services() { services_.clear(); }

private:
    loaded_module() = default;
    void* handle_ = nullptr;
    foobar2000_client* client_ = nullptr;
    std::filesystem::path path_;
    std::vector<std::pair<GUID, service_ptr_t<service_base>>> services_;
};

}  // namespace host
