// A TagLib stream over a file the host opened itself, read with pread. TagLib's own stream seeks
// the descriptor before every read and measures the file with two more seeks each time it asks
// for its length; this one keeps the position and the length in memory and serves small reads
// from one buffered window, so a file's tags cost a few system calls instead of dozens.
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
    // The size of a stdio buffer: reads near each other cost one system call, as they would there.
    static constexpr size_t window_size = 4096;
    // The last window read: file bytes [window_at_, window_at_ + window_length_). In the object,
    // which lives on the reader's stack: no allocation per file.
    std::array<char, window_size> window_;
    size_t window_length_ = 0;
    long window_at_ = 0;
};

}  // namespace host
