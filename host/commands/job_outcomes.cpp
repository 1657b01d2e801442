#include "host/commands/job_outcomes.h"

#include "host/commands/command.h"
#include "host/services/files/file_services.h"
#include "host/services/jobs/job_registry.h"
#include "host/services/jobs/threaded_process_service.h"

namespace host {

job_outcomes::job_outcomes(host_context& ctx) : ctx_(ctx), failed_writes_(failed_file_writes(ctx)) {
    if (job_registry* jobs = installed_job_registry(ctx_)) {
        unsuccessful_ = jobs->unsuccessful();
        with_failed_requests_ = jobs->with_failed_requests();
    }
}

int job_outcomes::wait_and_exit_code() {
    wait_for_jobs(ctx_);
    // The module only prints why a save failed; the host's file service knows it failed.
    if (failed_file_writes(ctx_) > failed_writes_) return exit_failure;
    job_registry* jobs = installed_job_registry(ctx_);
    if (!jobs) return exit_ok;
    // Each failed or aborted job has said so on its own line, and failed requests on theirs.
    if (jobs->unsuccessful() > unsuccessful_) return exit_failure;
    if (jobs->with_failed_requests() > with_failed_requests_) return exit_partial;
    return exit_ok;
}

const char* const exit_code_table =
    "Exit codes:\n"
    "  0   everything worked\n"
    "  1   a job failed or was aborted, a save failed, a track action failed\n"
    "  2   the command line was wrong\n"
    "  3   the job finished, but some of its requests failed (the playlist holds what was\n"
    "      gathered)\n";

}  // namespace host
