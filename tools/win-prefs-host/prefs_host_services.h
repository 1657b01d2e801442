// The host side that win-prefs-host gives foo_mixdrift.dll: a console on stdout, the core API with
// the host's window as the main window, MD5 through BCrypt, and an HTTP client that answers
// tag.getTopTags with a canned reply and fails every other request.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "sdk/service.h"
#include "sdk/services/host_api.h"

namespace mxd::win {

// The tags of the canned tag.getTopTags reply, in its order.
inline constexpr const char* canned_top_tags[] = {"rock", "electronic", "indie", "jazz", "ambient"};

class prefs_host_api final : public host_api {
public:
    explicit prefs_host_api(HWND main_window);
    ~prefs_host_api() override;
    prefs_host_api(const prefs_host_api&) = delete;
    prefs_host_api& operator=(const prefs_host_api&) = delete;

    service_base* find_service(const GUID& class_guid) noexcept override;

    // Every URL requested so far, and every console line.
    std::vector<std::string> requested_urls() const;
    std::vector<std::string> console_lines() const;

    struct services;

private:
    std::unique_ptr<services> services_;
};

}  // namespace mxd::win
