/*
 * Serves TagLib's reads from a descriptor with pread, keeping position and length in memory.
 * readBlock answers small requests from one of two buffered windows and reads larger ones straight
 * into the result. Both ways go through read_at, which keeps the first errno. seek only moves the
 * position, so it costs no system call.
 */
#include "host/services/library/read_only_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace host {

read_only_stream::read_only_stream(int fd, std::string name, long size)
    : fd_(fd), name_(std::move(name)), size_(size) {}

read_only_stream::~read_only_stream() {
    ::close(fd_);
}

size_t read_only_stream::read_at(long at, char* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        // pread may return less than asked, so each turn goes on after the bytes already read.
        ssize_t got = ::pread(fd_, out + done, n - done, at + static_cast<long>(done));
        if (got > 0) {
            done += static_cast<size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            if (read_error_ == 0) read_error_ = errno;
            break;
        }
    }
    return done;
}

TagLib::ByteVector read_only_stream::readBlock(unsigned long length) {
    if (position_ >= size_ || length == 0) return {};
    const size_t n = std::min<size_t>(length, static_cast<size_t>(size_ - position_));
    if (n <= window_size) {
        window* w = near_.holds(position_, n) ? &near_ : end_.holds(position_, n) ? &end_ : nullptr;
        if (!w) {
            // With a size of 20000 the end window starts at 11808: a read at 12000 fills end_ from
            // there, one at 5000 fills near_ from 5000.
            const long end_from = std::max(0L, size_ - static_cast<long>(window_size));
            w = position_ >= end_from ? &end_ : &near_;
            const long from = w == &end_ ? end_from : position_;
            const size_t wanted = std::min<size_t>(window_size, static_cast<size_t>(size_ - from));
            w->length = read_at(from, w->bytes.data(), wanted);
            w->at = from;
        }
        const size_t offset = static_cast<size_t>(position_ - w->at);
        // A short read can leave the window ending before the offset. The inner min then makes
        // this 0 instead of letting the unsigned subtraction wrap.
        const size_t take = std::min(n, w->length - std::min(offset, w->length));
        position_ += static_cast<long>(take);
        return TagLib::ByteVector(w->bytes.data() + offset, static_cast<unsigned int>(take));
    }
    TagLib::ByteVector out(static_cast<unsigned int>(n), 0);
    out.resize(static_cast<unsigned int>(read_at(position_, out.data(), n)));
    position_ += static_cast<long>(out.size());
    return out;
}

void read_only_stream::seek(long offset, Position p) {
    long base = p == Beginning ? 0 : p == Current ? position_ : size_;
    // As fseek: a position before the start is refused and the old one stays.
    if (base + offset >= 0) position_ = base + offset;
}

}  // namespace host
