// foo_mixdrift.dll as the Windows host loads it: LoadLibraryW, its one export, the client object
// and the services it registered.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "host/common/menus/module_services.h"
#include "sdk/services/host_api.h"

namespace winhost {

class win_module : public host::module_services {
public:
    // Null with the reason in `error`.
    static std::unique_ptr<win_module> load(const std::wstring& path, host_api& api, std::string& error);
    ~win_module();
    win_module(const win_module&) = delete;
    win_module& operator=(const win_module&) = delete;

    foobar2000_client& client() { return *client_; }
    // The file name the module was loaded under.
    const std::string& file_name() const { return file_name_; }

private:
    win_module() = default;
    HMODULE handle_ = nullptr;
    foobar2000_client* client_ = nullptr;
    std::string file_name_;
};

}  // namespace winhost
