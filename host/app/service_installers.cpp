#include "host/app/service_installers.h"

#include "host/app/host_context.h"
#include "host/services/core/core_services.h"
#include "host/services/files/file_services.h"
#include "host/services/http/install.h"
#include "host/services/jobs/job_registry.h"
#include "host/services/jobs/threaded_process_service.h"
#include "host/services/library/library_services.h"
#include "host/services/md5/install.h"
#include "host/services/players/player_sinks.h"
#include "host/services/playlists/playlist_services.h"

namespace host {

// The library before the playlists, whose items refer to its tracks.
void install_host_services(host_context& ctx) {
    install_console(ctx);
    install_core_api(ctx);
    install_library(ctx);
    install_playlists(ctx);
    install_player_sinks(ctx);
    install_threaded_process(ctx);
    install_http_client(ctx);
    install_hasher_md5(ctx);
    install_filesystem(ctx);
    install_file_dialog(ctx);
    // A job's on_done makes its playlist in several steps (create, activate, clear, add): one
    // transaction, so no crash leaves it half made.
    if (job_registry* jobs = installed_job_registry(ctx))
        jobs->set_done_scope([&ctx](const std::function<void()>& on_done) {
            return as_one_playlist_change(ctx, on_done);
        });
}

}  // namespace host
