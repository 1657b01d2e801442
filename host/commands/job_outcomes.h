// The exit code of a command from the jobs it started: 1 when one could not start, failed or was
// aborted, or a save failed; 3 when all finished but some of their requests failed; 0 otherwise.
#pragma once

#include <cstddef>

namespace host {

struct host_context;

class job_outcomes {
public:
    // Marks the jobs that ran before.
    explicit job_outcomes(host_context& ctx);

    // Waits for the jobs still running, then the exit code for those started since the mark.
    int wait_and_exit_code();

private:
    host_context& ctx_;
    size_t unsuccessful_ = 0;
    size_t with_failed_requests_ = 0;
    size_t failed_writes_ = 0;
};

}  // namespace host
