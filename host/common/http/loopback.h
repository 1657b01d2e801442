// Which hosts are this machine: requests to them are never throttled.
#pragma once

#include <string>

namespace host::http {

// 127.0.0.0/8, ::1 (also IPv4-mapped) and "localhost"; the host as a URL gives it ("[::1]").
bool is_loopback_host(const std::string& host);

}  // namespace host::http
