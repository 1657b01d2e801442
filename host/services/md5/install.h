#pragma once

namespace host {
struct host_context;
// Offers hasher_md5 over OpenSSL.
void install_hasher_md5(host_context& ctx);
}  // namespace host
