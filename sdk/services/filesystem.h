#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/abort.h"
#include "sdk/io_result.h"
#include "sdk/service.h"
#include "sdk/string_sink.h"

// An open file; closed when the last reference goes. Failures say why through `error`.
class file : public service_base {
    MXD_INTERFACE(file, service_base, "{94CC8C9D-D446-4052-9240-7A2BAB4ED538}")
    virtual io_result get_size(uint64_t& size, string_sink& error) noexcept = 0;
    virtual io_result read(void* buffer, size_t size, size_t& got, abort_callback& abort,
                           string_sink& error) noexcept = 0;
    virtual io_result write(const void* data, size_t size, abort_callback& abort,
                            string_sink& error) noexcept = 0;
    // Makes the written bytes durable (fsync).
    virtual io_result flush(string_sink& error) noexcept = 0;
};

class filesystem : public service_base {
    MXD_INTERFACE(filesystem, service_base, "{3CA80C0A-6D7F-44C1-B75C-240805057E0B}")
    virtual io_result open_read(const char* path, file** out, string_sink& error) noexcept = 0;
    // Creates a new file; fails when one exists already.
    virtual io_result create_new(const char* path, file** out, string_sink& error) noexcept = 0;
    // Replaces `to` by `from` in one step.
    virtual io_result rename(const char* from, const char* to, string_sink& error) noexcept = 0;
    virtual io_result remove(const char* path, string_sink& error) noexcept = 0;
    // Makes `data` the whole content of the file `path` in one step: afterwards it is the old
    // file or the whole new one, never a part. A symbolic link is written through, a replaced
    // file keeps its mode; a path naming something else than a regular file is refused.
    virtual io_result replace_file(const char* path, const void* data, size_t size,
                                   string_sink& error) noexcept = 0;
};
