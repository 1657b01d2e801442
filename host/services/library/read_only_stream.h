// A TagLib stream over a file the host opened itself, read with pread. TagLib's own stream seeks
// the descriptor before every read and measures the file with two more seeks each time it asks
// for its length; this one keeps the position and the length in memory and serves small reads
// from two buffered windows, so a file's tags cost a few system calls instead of dozens.
#pragma once

#include <taglib/tiostream.h>

#include <array>
#include <cstddef>
#include <string>

namespace host {

class read_only_stream final : public TagLib::IOStream {
public:
    // Takes the descriptor (closed with the stream); `size` is the file's length in bytes.
    read_only_stream(int fd, std::string name, long size);
    ~read_only_stream() override;

    // errno of the first read that failed, 0 when none did.
    int read_error() const { return read_error_; }

    TagLib::FileName name() const override { return name_.c_str(); }
    TagLib::ByteVector readBlock(unsigned long length) override;
    // Never written: the host only reads tags.
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position p = Beginning) override;
    long tell() const override { return position_; }
    long length() override { return size_; }
    void truncate(long) override {}

private:
    // Reads [at, at + n) into out; returns the bytes read (fewer at the end or on an error).
    size_t read_at(long at, char* out, size_t n);

    int fd_;
    std::string name_;
    long size_;
    long position_ = 0;
    int read_error_ = 0;
    // Two pages: TagLib's reads near each other (a header, then the frame or block after it)
    // cost one system call.
    static constexpr size_t window_size = 8192;
    // File bytes [at, at + length). In the object, which lives on the reader's stack: no
    // allocation per file.
    struct window {
        long at = 0;
        size_t length = 0;
        std::array<char, window_size> bytes;
        bool holds(long from, size_t n) const {
            return from >= at && from + static_cast<long>(n) <= at + static_cast<long>(length);
        }
    };
    // TagLib looks for tags backwards from the end of a file in several small reads, between
    // reads near its start: the file's last bytes have a window of their own, read once.
    window near_, end_;
};

}  // namespace host
