// The host's threaded_process with real threads: which thread runs what, abort by Ctrl-C, a
// failing job, several jobs at once, and what is written to stderr meanwhile.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/app/host_context.h"
#include "host/app/terminal_output.h"
#include "host/services/jobs/interrupt_signal.h"
#include "host/services/jobs/job_registry.h"
#include "host/services/jobs/threaded_process_service.h"
#include "sdk/services/threaded_process.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// Runs probe jobs through the threaded_process service that install_threaded_process puts into a
// host_context. A probe_job records which thread called each callback and how it ended, and its
// body lets a test decide what the worker does. Jobs are started with start, then wait_for_jobs on
// the test's thread, which acts as the main thread, carries them to on_done; only after that are
// the recorded fields read. The fixture sends terminal output to a temporary file, so tests can
// compare the exact text.
class probe_job : public threaded_process_callback {
    MXD_IMPLEMENTS(threaded_process_callback)
public:
    std::function<void(threaded_process_status&, abort_callback&)> body;
    bool fail_init = false;

    std::thread::id init_thread, run_thread, done_thread;
    bool ran = false;
    bool done = false;
    bool done_aborted = false;
    int refs_in_done = 0;

    void on_init(window_handle) override {
        init_thread = std::this_thread::get_id();
        if (fail_init) throw std::runtime_error("no library");
    }
    void run(threaded_process_status& status, abort_callback& abort) override {
        run_thread = std::this_thread::get_id();
        ran = true;
        if (body) body(status, abort);
    }
    void on_done(window_handle, bool aborted) override {
        done_thread = std::this_thread::get_id();
        done = true;
        done_aborted = aborted;
        // service_add_ref returns the new count, so one less is the count before the call. The
        // release that follows restores it.
        refs_in_done = service_add_ref() - 1;
        service_release();
    }
};

// Spins until the abort is seen (then leaves as an abort does) or ten seconds are up.
void run_until_aborted(abort_callback& abort) {
    const auto deadline = clock_type::now() + 10s;
    while (clock_type::now() < deadline) {
        // Throws once the abort is signalled, which is how the job leaves. Without an abort the
        // function returns normally and the job ends as not aborted.
        abort.check();
        std::this_thread::sleep_for(1ms);
    }
}

class HostJobs : public ::testing::Test {
protected:
    void SetUp() override {
        out_ = std::tmpfile();
        ASSERT_NE(out_, nullptr);
        // The call to terminal() reaches the override of a derived fixture, because SetUp runs
        // after construction.
        host::set_terminal_target(fileno(out_), terminal());
        host::install_threaded_process(ctx_);
        process_ = service_ptr_t<threaded_process>::attach(static_cast<threaded_process*>(
            ctx_.services.find_service(threaded_process::class_guid)));
        ASSERT_TRUE(process_);
    }
    void TearDown() override {
        // Jobs may still write to the file, so they have to be finished before the target changes
        // and the file is closed.
        host::wait_for_jobs(ctx_);
        host::set_terminal_target(STDERR_FILENO, isatty(STDERR_FILENO) == 1);
        std::fclose(out_);
    }
    virtual bool terminal() const { return false; }

    service_ptr_t<probe_job> job() { return service_new<probe_job>(); }
    bool start(const service_ptr_t<probe_job>& j, const char* title = "Generating Playlist...") {
        return process_->run_modeless(j.get(), 17, nullptr, title);
    }
    std::string output() {
        std::fflush(out_);
        std::string text;
        char buffer[4096];
        ssize_t n;
        off_t at = 0;
        // pread takes its own offset and leaves the file position alone, so reading here does not
        // disturb where the next output goes. The loop ends at the end of the file or on an error.
        while ((n = ::pread(fileno(out_), buffer, sizeof buffer, at)) > 0) {
            text.append(buffer, static_cast<size_t>(n));
            at += n;
        }
        return text;
    }
    size_t running() { return host::installed_job_registry(ctx_)->running(); }

    host::host_context ctx_;
    service_ptr_t<threaded_process> process_;
    std::FILE* out_ = nullptr;
};

TEST_F(HostJobs, InitAndDoneOnTheMainThreadRunOnAWorker) {
    auto j = job();
    j->body = [](threaded_process_status& status, abort_callback&) {
        status.set_item("Querying Local Database...");
        status.force_update();
        status.set_item("Matching Tracks...");
        status.force_update();
    };
    ASSERT_TRUE(start(j));
    EXPECT_EQ(j->init_thread, std::this_thread::get_id());  // before run_modeless returned
    // The job counts as running until the main thread has finished it, which happens in
    // wait_for_jobs, so this holds even if the worker is already through.
    EXPECT_EQ(running(), 1u);
    host::wait_for_jobs(ctx_);
    EXPECT_EQ(running(), 0u);
    ASSERT_TRUE(j->done);
    EXPECT_FALSE(j->done_aborted);
    EXPECT_NE(j->run_thread, std::this_thread::get_id());
    EXPECT_EQ(j->done_thread, std::this_thread::get_id());
    EXPECT_GE(j->refs_in_done, 2);           // the host's and ours
    // Adding a reference gives 2 if ours is the only one left, so 2 - 1 = 1 shows that the host
    // has let go of the job. The release on the next line takes the extra one back.
    EXPECT_EQ(j->service_add_ref() - 1, 1);  // only ours after on_done
    j->service_release();
    // Without a terminal there is one line for the start and one for each item, with no control
    // sequences.
    EXPECT_EQ(output(),
              "[1] Generating Playlist... (Ctrl-C to abort)\n"
              "[1] Generating Playlist...: Querying Local Database...\n"
              "[1] Generating Playlist...: Matching Tracks...\n");
}

TEST_F(HostJobs, StartedFromAnotherThreadStillInitsOnMain) {
    auto j = job();
    // The join waits only for the thread that calls start, not for the job. on_init needs the main
    // thread, which is not serving jobs yet, so the job cannot have run at the next check.
    std::thread([&] { EXPECT_TRUE(start(j)); }).join();
    EXPECT_FALSE(j->ran);
    EXPECT_EQ(running(), 1u);  // counted before the main thread took it up
    host::wait_for_jobs(ctx_);
    EXPECT_EQ(j->init_thread, std::this_thread::get_id());
    EXPECT_TRUE(j->done);
}

TEST_F(HostJobs, CtrlCAbortsTheRunningJobsAndTheHandlerGoesAway) {
    auto a = job();
    auto b = job();
    a->body =
        b->body = [](threaded_process_status&, abort_callback& abort) { run_until_aborted(abort); };
    ASSERT_TRUE(start(a));
    // Both jobs must be started before the signal is raised: the handler comes with running jobs,
    // and under the default action SIGINT would end the test program.
    ASSERT_TRUE(start(b, "Loading Playlist..."));
    ::raise(SIGINT);
    const auto began = clock_type::now();
    host::wait_for_jobs(ctx_);
    // run_until_aborted gives up only after ten seconds, so a wait under five shows that the abort
    // ended the jobs and not their deadline.
    EXPECT_LT(clock_type::now() - began, 5s);
    EXPECT_TRUE(a->done && a->done_aborted);
    EXPECT_TRUE(b->done && b->done_aborted);
    const std::string out = output();
    EXPECT_NE(out.find("mixdrift-host: job 'Generating Playlist...' aborted\n"), std::string::npos);
    EXPECT_NE(out.find("mixdrift-host: job 'Loading Playlist...' aborted\n"), std::string::npos);
    struct sigaction now {};
    // With a null new action this only reads the current one. SIG_DFL shows that the handler was
    // removed with the last job.
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(HostInterrupt, SecondCtrlCEndsTheProgramAtOnce) {
    // In this style the child process starts the test binary afresh, so it does not depend on
    // threads that exist in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit has to come from the second signal during the sleep; a statement that runs to its
    // end fails the test. 130 is 128 plus 2, the number of SIGINT.
    EXPECT_EXIT(
        {
            host::interrupt_handler handler;
            ::raise(SIGINT);  // only counted
            ::raise(SIGINT);
            std::this_thread::sleep_for(5s);
        },
        ::testing::ExitedWithCode(130), "mixdrift-host: interrupted");
}

TEST_F(HostJobs, AbortAllThroughTheRegistry) {
    auto j = job();
    j->body = [](threaded_process_status&, abort_callback& abort) { run_until_aborted(abort); };
    ASSERT_TRUE(start(j));
    // Takes the same way out as Ctrl-C but without a signal, so the job must also report itself as
    // aborted.
    host::installed_job_registry(ctx_)->abort_all();
    host::wait_for_jobs(ctx_);
    EXPECT_TRUE(j->done_aborted);
}

TEST_F(HostJobs, FailuresPrintALineAndSkipOnDone) {
    auto failing_run = job();
    failing_run->body = [](threaded_process_status&, abort_callback&) {
        throw std::runtime_error("disk full");
    };
    auto failing_init = job();
    failing_init->fail_init = true;
    // A failure in run happens on the worker after start has returned, so start still gives true.
    // A failure in on_init is known at once on this thread and gives false.
    ASSERT_TRUE(start(failing_run));
    EXPECT_FALSE(start(failing_init));
    host::wait_for_jobs(ctx_);
    EXPECT_TRUE(failing_run->ran);
    EXPECT_FALSE(failing_run->done);
    EXPECT_FALSE(failing_init->ran);
    EXPECT_FALSE(failing_init->done);
    const std::string out = output();
    EXPECT_NE(out.find("mixdrift-host: job 'Generating Playlist...' failed: disk full\n"),
              std::string::npos);
    EXPECT_NE(out.find("mixdrift-host: job 'Generating Playlist...' failed: no library\n"),
              std::string::npos);
    EXPECT_EQ(running(), 0u);
}

TEST_F(HostJobs, EightJobsRunAtOnce) {
    constexpr int count = 8;
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    std::atomic<int> saw_all{0};
    std::vector<service_ptr_t<probe_job>> jobs;
    for (int i = 0; i < count; ++i) {
        auto j = job();
        // Each waits until all eight are inside run at the same time.
        j->body = [&](threaded_process_status& status, abort_callback&) {
            status.set_item("waiting");
            std::unique_lock lock(m);
            // Guarded by m, as is the check of the condition, so that no arrival is missed between
            // the check and the wait.
            ++arrived;
            cv.notify_all();
            // The last job to arrive finds the condition true at once. If jobs ran one after
            // another, the first would wait ten seconds with arrived at 1, get false and leave
            // saw_all short of eight.
            if (cv.wait_for(lock, 10s, [&] { return arrived == count; })) ++saw_all;
        };
        ASSERT_TRUE(start(j));
        jobs.push_back(j);
    }
    // The bodies refer to locals of this test, so the jobs must be finished before those go away.
    host::wait_for_jobs(ctx_);
    EXPECT_EQ(saw_all.load(), count);
    std::vector<std::thread::id> threads;
    for (auto& j : jobs) {
        EXPECT_TRUE(j->done);
        EXPECT_EQ(j->done_thread, std::this_thread::get_id());
        threads.push_back(j->run_thread);
    }
    // std::unique removes only equal neighbours, so the ids must be sorted first. It returns the
    // end exactly when no two jobs shared a thread.
    std::sort(threads.begin(), threads.end());
    EXPECT_EQ(std::unique(threads.begin(), threads.end()), threads.end());
}

class HostJobsOnATerminal : public HostJobs {
protected:
    bool terminal() const override { return true; }
};

TEST_F(HostJobsOnATerminal, ProgressLineIsDrawnInPlaceAndRemoved) {
    auto j = job();
    j->body = [](threaded_process_status& status, abort_callback&) {
        status.set_item("Matching Tracks...");
        // Written from the worker while the progress line is showing, so the host has to clear
        // that line, print this one and draw the progress again.
        host::console_line("foo_mixdrift: unmatched: 'A' - '' - 'T'");
    };
    ASSERT_TRUE(start(j));
    host::wait_for_jobs(ctx_);
    const std::string line = "[1] Generating Playlist...: Matching Tracks...  (Ctrl-C to abort)";
    const std::string out = output();
    // The console line goes above the progress line, which is drawn again after it.
    EXPECT_NE(out.find(line +
                       "\r\x1b[J"
                       "foo_mixdrift: unmatched: 'A' - '' - 'T'\n" +
                       line),
              std::string::npos)
        << out;
    // The last thing written clears the block.
    EXPECT_EQ(out.substr(out.size() - 4), "\r\x1b[J");
}

}  // namespace
