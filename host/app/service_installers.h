#pragma once

namespace host {
struct host_context;
// Adds every service the host offers the module to ctx.services. Needs ctx.prof open.
void install_host_services(host_context& ctx);
}  // namespace host
