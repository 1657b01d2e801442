// Cancellation. The host signals an abort_callback; inside the module a host call that saw the
// abort becomes exception_aborted, which passes through every layer up to the job's edge.
#pragma once

#include <atomic>
#include <exception>

class exception_aborted : public std::exception {
public:
    const char* what() const noexcept override { return "aborted"; }
};

class abort_callback {
public:
    virtual bool is_aborting() const noexcept = 0;
    // Throws exception_aborted when an abort has been requested.
    void check() const {
        if (is_aborting()) throw exception_aborted();
    }

protected:
    virtual ~abort_callback() = default;
};

// Never aborts: for work that must not be cancelled.
class abort_callback_dummy final : public abort_callback {
public:
    bool is_aborting() const noexcept override { return false; }
};

// Settable from any thread.
class abort_callback_impl final : public abort_callback {
public:
    bool is_aborting() const noexcept override { return flag_.load(std::memory_order_acquire); }
    void abort() noexcept { flag_.store(true, std::memory_order_release); }
    void reset() noexcept { flag_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> flag_{false};
};
