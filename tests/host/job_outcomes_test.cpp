// The registry's count of jobs that did not end normally, which `run` and `context` turn into
// their exit code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <thread>

#include "host/app/main_thread.h"
#include "host/app/terminal_output.h"
#include "host/services/jobs/job_registry.h"

namespace {

using namespace std::chrono_literals;

// Runs scripted jobs through a job_registry and checks how many it counts as unsuccessful. Each
// job fails in the step that its flags or body pick, while main.run_until on the test's own thread
// drives them until none is running. A job that ends well comes first and must leave the count at
// zero.
class scripted_job : public threaded_process_callback {
    MXD_IMPLEMENTS(threaded_process_callback)
public:
    bool fail_init = false;
    bool fail_done = false;
    std::function<void(abort_callback&)> body;

    void on_init(window_handle) override {
        if (fail_init) throw std::runtime_error("no library");
    }
    void run(threaded_process_status&, abort_callback& abort) override {
        if (body) body(abort);
    }
    void on_done(window_handle, bool) override {
        if (fail_done) throw std::runtime_error("no playlist");
    }
};

TEST(JobOutcomes, FailedAbortedAndUnstartedJobsAreCounted) {
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    // Keeps the jobs' messages out of the test output. The target goes back to stderr before the
    // file is closed.
    host::set_terminal_target(fileno(sink), false);
    host::main_thread main;
    host::job_registry jobs(main);
    auto run_all = [&] { main.run_until([&] { return jobs.running() == 0; }); };

    auto ok = service_new<scripted_job>();
    ASSERT_TRUE(jobs.start(ok.get(), 0, nullptr, "ok"));
    run_all();
    EXPECT_EQ(jobs.unsuccessful(), 0u);

    auto failing_run = service_new<scripted_job>();
    failing_run->body = [](abort_callback&) { throw std::runtime_error("broken reply"); };
    auto failing_init = service_new<scripted_job>();
    failing_init->fail_init = true;
    auto failing_done = service_new<scripted_job>();
    failing_done->fail_done = true;
    auto aborted = service_new<scripted_job>();
    aborted->body = [](abort_callback& abort) {
        for (int i = 0; i < 10000; ++i) {
            // Leaves the body by an exception once the abort is signalled; otherwise the loop ends
            // by itself after 10000 rounds.
            abort.check();
            std::this_thread::sleep_for(1ms);
        }
    };
    EXPECT_TRUE(jobs.start(failing_run.get(), 0, nullptr, "run fails"));
    // start returns false here, yet the job still counts.
    EXPECT_FALSE(jobs.start(failing_init.get(), 0, nullptr, "init fails"));
    EXPECT_TRUE(jobs.start(failing_done.get(), 0, nullptr, "done fails"));
    EXPECT_TRUE(jobs.start(aborted.get(), 0, nullptr, "aborted"));
    jobs.abort_all();
    run_all();
    // One each for run, on_init, on_done and the abort.
    EXPECT_EQ(jobs.unsuccessful(), 4u);
    host::set_terminal_target(STDERR_FILENO, isatty(STDERR_FILENO) == 1);
    std::fclose(sink);
}

}  // namespace
