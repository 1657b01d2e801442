/*
 * Passes a job to the host's threaded process service, or drops it after one console line when
 * that service is not there.
 */
#include "jobs/start_generation_job.h"

#include "sdk/module/runtime.h"

namespace mxd {

void start_generation_job(service_ptr_t<threaded_process_callback> job) {
    auto process = try_service<threaded_process>();
    if (!process) {
        console_print("foo_mixdrift: unable to start background job");
        // Nothing is returned, so the caller cannot tell from the call that the job was dropped.
        return;
    }
    // A refusal is the host's to report.
    process->run_modeless(job.get(),
                          threaded_process::flag_show_abort | threaded_process::flag_show_item,
                          main_window(), "Generating Playlist...");
}

}  // namespace mxd
