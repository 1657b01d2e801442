/*
 * Creates the two service objects and adds each to ctx.services under its interface's GUID.
 * Printed lines go straight to console_line, while the thread check is answered by the context's
 * own main_thread object.
 */
#include "host/services/core/core_services.h"

#include "host/app/host_context.h"
#include "host/app/terminal_output.h"
#include "sdk/services/console.h"
#include "sdk/services/core_api.h"

namespace host {

namespace {

class console_impl : public console {
    MXD_IMPLEMENTS(console)
public:
    // A null line prints as an empty one.
    void print(const char* line) noexcept override { console_line(line ? line : ""); }
};

class core_api_impl : public core_api {
    MXD_IMPLEMENTS(core_api)
public:
    explicit core_api_impl(const main_thread& main) : main_(main) {}
    window_handle get_main_window() noexcept override { return nullptr; }
    bool is_main_thread() noexcept override { return main_.is_current(); }

private:
    // A reference into the host_context, which therefore has to outlive this service.
    const main_thread& main_;
};

}  // namespace

void install_console(host_context& ctx) {
    auto c = service_new<console_impl>();
    ctx.services.add(console::class_guid, static_cast<console*>(c.get()));
}

void install_core_api(host_context& ctx) {
    auto c = service_new<core_api_impl>(ctx.main);
    ctx.services.add(core_api::class_guid, static_cast<core_api*>(c.get()));
}

}  // namespace host
