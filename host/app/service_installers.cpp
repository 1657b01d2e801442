#include "host/app/service_installers.h"

#include "host/app/host_context.h"
#include "host/services/core/core_services.h"
#include "host/services/files/file_services.h"

namespace host {

void install_host_services(host_context& ctx) {
    install_console(ctx);
    install_core_api(ctx);
    install_filesystem(ctx);
    install_file_dialog(ctx);
}

}  // namespace host
