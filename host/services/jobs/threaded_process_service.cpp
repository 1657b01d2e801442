/*
 * Lets the module run background jobs through a job_registry owned by the registered service.
 * run_modeless picks an immediate or a handed-over start by the calling thread. The host gets back
 * to the registry by looking the service up, and waits on it before exit.
 */
#include "host/services/jobs/threaded_process_service.h"

#include "host/app/host_context.h"
#include "host/services/jobs/job_registry.h"

namespace host {

namespace {

class threaded_process_host : public threaded_process {
    MXD_IMPLEMENTS(threaded_process)
public:
    explicit threaded_process_host(main_thread& main) : main_(main), registry_(main) {}

    job_registry& registry() { return registry_; }

    // threaded_process
    bool run_modeless(threaded_process_callback* job, uint32_t flags, window_handle parent,
                      const char* title) noexcept override {
        if (!job) return false;
        try {
            // A null title becomes an empty one, as std::string must not be built from null.
            std::string text = title ? title : "";
            // on_init belongs on the main thread; from anywhere else the start is handed over.
            if (!main_.is_current()) {
                registry_.start_later(job, flags, parent, std::move(text));
                // True here means only that the start was handed over; start_later returns no
                // result.
                return true;
            }
            return registry_.start(job, flags, parent, std::move(text));
        } catch (...) {
            // The method is noexcept, so an exception leaving it would end the program.
            return false;
        }
    }

private:
    main_thread& main_;
    job_registry registry_;
};

}  // namespace

void install_threaded_process(host_context& ctx) {
    auto service = service_new<threaded_process_host>(ctx.main);
    ctx.services.add(threaded_process::class_guid, static_cast<threaded_process*>(service.get()));
    // The hook keeps a reference, so ctx must outlive it.
    ctx.before_exit.push_back([&ctx] { wait_for_jobs(ctx); });
}

job_registry* installed_job_registry(host_context& ctx) {
    auto* found = ctx.services.find_service(threaded_process::class_guid);
    if (!found) return nullptr;
    auto service = service_ptr_t<threaded_process>::attach(static_cast<threaded_process*>(found));
    // Gives null when another implementation is registered under this id.
    auto* ours = dynamic_cast<threaded_process_host*>(service.get());
    // The registry lives with the service, which ctx.services keeps.
    return ours ? &ours->registry() : nullptr;
}

void wait_for_jobs(host_context& ctx) {
    job_registry* registry = installed_job_registry(ctx);
    if (!registry) return;
    ctx.main.run_until([registry] { return registry->running() == 0; });
}

}  // namespace host
