// Background jobs: the host runs on_init on its main thread, run on a worker thread, and on_done
// on the main thread again, also after an abort.
#pragma once

#include <cstdint>
#include <exception>
#include <new>

#include "sdk/abort.h"
#include "sdk/service.h"
#include "sdk/services/core_api.h"
#include "sdk/string_sink.h"

class threaded_process_status {
public:
    virtual void set_item(const char* text) noexcept = 0;
    virtual void set_title(const char* text) noexcept = 0;
    virtual void set_progress(uint64_t done, uint64_t total) noexcept = 0;
    virtual void force_update() noexcept = 0;

protected:
    virtual ~threaded_process_status() = default;
};

enum class job_outcome : int { done = 0, aborted = 1, failed = 2 };

class threaded_process_callback : public service_base {
    MXD_INTERFACE(threaded_process_callback, service_base, "{67D9FC5F-AA3F-4C8D-9AE4-B0EF42E12E78}")
    // The job's own work; run may throw (exception_aborted, or any error).
    virtual void on_init(window_handle) {}
    virtual void run(threaded_process_status& status, abort_callback& abort) = 0;
    virtual void on_done(window_handle, bool /*was_aborted*/) {}

    // What the host calls. Defined here, so they are compiled into the binary that implements the
    // job and no exception leaves it; a failure comes back as its message.
    virtual bool on_init_guarded(window_handle parent, string_sink& error) noexcept {
        return guarded([&] { on_init(parent); }, error) == job_outcome::done;
    }
    virtual job_outcome run_guarded(threaded_process_status& status, abort_callback& abort,
                                    string_sink& error) noexcept {
        return guarded([&] { run(status, abort); }, error);
    }
    virtual bool on_done_guarded(window_handle parent, bool was_aborted,
                                 string_sink& error) noexcept {
        return guarded([&] { on_done(parent, was_aborted); }, error) == job_outcome::done;
    }

private:
    template <class F>
    static job_outcome guarded(F&& f, string_sink& error) noexcept {
        try {
            f();
            return job_outcome::done;
        } catch (const exception_aborted&) {
            return job_outcome::aborted;
        } catch (const std::exception& e) {
            sink_set(error, e.what());
        } catch (...) {
            sink_set(error, "unknown error");
        }
        return job_outcome::failed;
    }
};

class threaded_process : public service_base {
    MXD_INTERFACE(threaded_process, service_base, "{9DBC262F-4795-4292-824B-23A655011A3E}")
    enum : uint32_t {
        flag_show_abort = 1,
        flag_show_progress = 2,
        flag_show_delayed = 8,
        flag_show_item = 16,
    };
    // Starts the job and returns at once; false when it could not be started.
    virtual bool run_modeless(threaded_process_callback* job, uint32_t flags, window_handle parent,
                              const char* title) noexcept = 0;
};
