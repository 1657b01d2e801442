// Ctrl-C while jobs run: the first SIGINT only counts (the job registry polls the count and aborts
// its jobs), a second one ends the program at once. Committed profile changes survive that, as
// every change is its own transaction.
#pragma once

namespace host {

class interrupt_handler {
public:
    // Installs the handler; the previous disposition comes back with the destructor.
    interrupt_handler();
    ~interrupt_handler();
    interrupt_handler(const interrupt_handler&) = delete;
    interrupt_handler& operator=(const interrupt_handler&) = delete;

    // SIGINTs received since this handler was installed.
    static int count() noexcept;
};

}  // namespace host
