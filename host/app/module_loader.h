// Loads the module file, calls its one export and keeps the services it registered.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/common/menus/module_services.h"
#include "sdk/service.h"
#include "sdk/services/host_api.h"

namespace host {

class loaded_module : public module_services {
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

private:
    loaded_module() = default;
    void* handle_ = nullptr;
    foobar2000_client* client_ = nullptr;
    std::filesystem::path path_;
};

}  // namespace host
