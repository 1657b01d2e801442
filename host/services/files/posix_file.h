#pragma once

#include "sdk/services/filesystem.h"

namespace host {

// An open file descriptor, closed with the last reference.
class posix_file : public file {
    MXD_IMPLEMENTS(file)
public:
    explicit posix_file(int fd) : fd_(fd) {}
    ~posix_file() override;
    io_result get_size(uint64_t& size, string_sink& error) noexcept override;
    io_result read(void* buffer, size_t size, size_t& got, abort_callback& abort,
                   string_sink& error) noexcept override;
    io_result write(const void* data, size_t size, abort_callback& abort,
                    string_sink& error) noexcept override;
    io_result flush(string_sink& error) noexcept override;

    // A plain file (not a FIFO, device or folder); clears O_NONBLOCK for one.
    bool is_regular_file() noexcept;

private:
    int fd_;
};

// Sets error to strerror(errno) and returns failed.
io_result errno_failure(string_sink& error) noexcept;

}  // namespace host
