// The tab-separated track manifest both hosts read their library from (`library import` on Linux,
// the Windows host's library at start-up).
//
// The first line names the columns. path (an absolute file path), size (bytes) and length
// (seconds, may have a fraction) are required; every other column is a tag field of that name
// (a name given twice gives a second value). An empty cell leaves the field out. The files need
// not exist. A line holds at most 64 KiB.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/common/library/track_record.h"

namespace host {

// A manifest that cannot be read; what() is "FILE:LINE: reason".
class manifest_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the rows one by one, so memory does not grow with the file. Throws manifest_error.
class manifest_reader {
public:
    // Reads the header; `name` is the file's name for the messages.
    manifest_reader(std::istream& in, std::string name);
    ~manifest_reader();
    manifest_reader(const manifest_reader&) = delete;
    manifest_reader& operator=(const manifest_reader&) = delete;

    // The next track; false at the end of the file.
    bool next(track_record& out);
    // The line of the track next() gave last.
    size_t line() const { return line_no_; }
    [[noreturn]] void fail(size_t line, const std::string& why) const;

private:
    class row_parser;
    // The next line into line_; false at the end. Fails for a line over the cap.
    bool read_line(size_t line_no);
    std::istream& in_;
    std::string name_;
    std::unique_ptr<row_parser> parser_;
    std::unique_ptr<char[]> buffer_;  // room for the longest line, made once
    std::string line_;
    size_t line_no_ = 1;
};

}  // namespace host
