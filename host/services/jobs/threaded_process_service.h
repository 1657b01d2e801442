// The host's threaded_process service: background jobs with a progress line on a terminal
// (plain lines otherwise) and Ctrl-C as the abort button.
#pragma once

namespace host {

struct host_context;
class job_registry;

// Offers threaded_process to the module, and adds wait_for_jobs to ctx.before_exit so the module
// is never shut down under a running job.
void install_threaded_process(host_context& ctx);

// Main thread: runs posted tasks (the jobs' on_done) until no job is left. Returns at once when
// none runs or the service is not installed.
void wait_for_jobs(host_context& ctx);

// The registry behind the installed service; null when it is not installed.
job_registry* installed_job_registry(host_context& ctx);

}  // namespace host
