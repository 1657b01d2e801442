/*
 * Carries out the file interface on one POSIX descriptor, which the object owns from construction
 * until its destructor closes it. System call failures pass through errno_failure, which turns
 * errno into the caller's error text, while an abort returns its own result and sets no text.
 */
#include "host/services/files/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

// Call it directly after the failed system call, since another call in between may change errno.
io_result errno_failure(string_sink& error) noexcept {
    sink_set(error, std::strerror(errno));
    return io_result::failed;
}

posix_file::~posix_file() { ::close(fd_); }

bool posix_file::is_regular_file() noexcept {
    struct stat st;
    // fstat asks about the open descriptor, not the path, so the answer holds even if the name now
    // points elsewhere.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    return true;
}

io_result posix_file::get_size(uint64_t& size, string_sink& error) noexcept {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errno_failure(error);
    size = static_cast<uint64_t>(st.st_size);
    return io_result::ok;
}

io_result posix_file::read(void* buffer, size_t size, size_t& got, abort_callback& abort,
                           string_sink& error) noexcept {
    // Checked once, before reading; a read interrupted by a signal is retried without asking
    // again.
    if (abort.is_aborting()) return io_result::aborted;
    for (;;) {
        ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0) {
            // May be less than size; 0 for a non-empty buffer means the end of the file.
            got = static_cast<size_t>(n);
            return io_result::ok;
        }
        if (errno != EINTR) return errno_failure(error);
    }
}

io_result posix_file::write(const void* data, size_t size, abort_callback& abort,
                            string_sink& error) noexcept {
    const char* p = static_cast<const char*>(data);
    // One write may take only part of the data, so p and size move on until nothing is left. After
    // an abort or an error the file may hold the part already written.
    while (size > 0) {
        if (abort.is_aborting()) return io_result::aborted;
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_failure(error);
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return io_result::ok;
}

io_result posix_file::flush(string_sink& error) noexcept {
    return ::fsync(fd_) == 0 ? io_result::ok : errno_failure(error);
}

}  // namespace host
