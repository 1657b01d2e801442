#pragma once

namespace host {
struct host_context;
// Offers the libcurl HTTP client (5 requests per second to other hosts, 64 MiB reply cap).
void install_http_client(host_context& ctx);
}  // namespace host
