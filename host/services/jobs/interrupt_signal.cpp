/*
 * Counts SIGINTs in process-wide state for others to poll. Handlers must not overlap, since a
 * second one would overwrite the saved disposition and reset the count.
 */
#include "host/services/jobs/interrupt_signal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace host {

namespace {

std::atomic<int> g_count{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "the handler may only touch lock-free atomics");
struct sigaction g_previous {};

void on_interrupt(int) {
    // fetch_add returns the earlier value, so only the first signal sees 0.
    if (g_count.fetch_add(1) == 0) return;
    static const char text[] = "\nmixdrift-host: interrupted\n";
    ssize_t ignored = ::write(STDERR_FILENO, text, sizeof text - 1);
    (void)ignored;
    // Skips destructors and exit handlers, which are not async-signal-safe.
    _exit(130);
}

}  // namespace

interrupt_handler::interrupt_handler() {
    g_count.store(0);
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a worker blocked in a read carries on and sees the abort instead.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &g_previous);
}

interrupt_handler::~interrupt_handler() {
    sigaction(SIGINT, &g_previous, nullptr);
    g_count.store(0);
}

int interrupt_handler::count() noexcept {
    return g_count.load();
}

}  // namespace host
