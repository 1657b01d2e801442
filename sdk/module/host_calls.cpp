/*
 * Turns the host's result codes into exceptions. The throwing wrappers pass the result to
 * throw_on_failure, along with the error text the call left in a local string or, for http_read, a
 * fixed text. Objects handed out by the host go into a smart pointer before that check. Removal,
 * hashing and the file dialog treat failure as ordinary: removal ignores it, and the other two
 * return nullopt.
 */
#include "sdk/module/host_calls.h"

#include <stdexcept>

#include "sdk/module/runtime.h"
#include "sdk/services/hasher_md5.h"

namespace mxd {

// An aborted result drops the error text; a value other than ok or aborted counts as a failure,
// with "unknown error" standing in for an empty text.
void throw_on_failure(io_result r, const std::string& error) {
    if (r == io_result::ok) return;
    if (r == io_result::aborted) throw exception_aborted();
    throw std::runtime_error(error.empty() ? "unknown error" : error);
}

service_ptr_t<http_reply> http_run(http_request& request, const std::string& url,
                                   abort_callback& abort) {
    std::string error;
    string_sink_std sink(error);
    http_reply* reply = nullptr;
    io_result r = request.run(url.c_str(), abort, &reply, sink);
    // attach takes over the reference the host handed out without adding one. Doing it before the
    // check means a reply that comes with a failure is still released when the exception unwinds.
    auto owned = service_ptr_t<http_reply>::attach(reply);
    throw_on_failure(r, error);
    // An ok result without a reply also throws, so callers never get a null pointer from here.
    if (!owned) throw std::runtime_error("no reply");
    return owned;
}

size_t http_read(http_reply& reply, void* buffer, size_t size, abort_callback& abort) {
    size_t got = 0;
    io_result r = reply.read(buffer, size, got, abort);
    throw_on_failure(r, "read failed");
    return got;
}

service_ptr_t<file> file_open_read(filesystem& fs, const std::string& path) {
    std::string error;
    string_sink_std sink(error);
    file* f = nullptr;
    io_result r = fs.open_read(path.c_str(), &f, sink);
    auto owned = service_ptr_t<file>::attach(f);
    throw_on_failure(r, error);
    return owned;
}

service_ptr_t<file> file_create_new(filesystem& fs, const std::string& path) {
    std::string error;
    string_sink_std sink(error);
    file* f = nullptr;
    io_result r = fs.create_new(path.c_str(), &f, sink);
    auto owned = service_ptr_t<file>::attach(f);
    throw_on_failure(r, error);
    return owned;
}

uint64_t file_get_size(file& f) {
    std::string error;
    string_sink_std sink(error);
    uint64_t size = 0;
    // error is passed by reference, so throw_on_failure sees the text that get_size wrote while
    // the arguments were being evaluated.
    throw_on_failure(f.get_size(size, sink), error);
    return size;
}

size_t file_read(file& f, void* buffer, size_t size, abort_callback& abort) {
    std::string error;
    string_sink_std sink(error);
    size_t got = 0;
    throw_on_failure(f.read(buffer, size, got, abort, sink), error);
    return got;
}

void file_write(file& f, const void* data, size_t size, abort_callback& abort) {
    std::string error;
    string_sink_std sink(error);
    throw_on_failure(f.write(data, size, abort, sink), error);
}

void file_flush(file& f) {
    std::string error;
    string_sink_std sink(error);
    throw_on_failure(f.flush(sink), error);
}

void file_rename(filesystem& fs, const std::string& from, const std::string& to) {
    std::string error;
    string_sink_std sink(error);
    throw_on_failure(fs.rename(from.c_str(), to.c_str(), sink), error);
}

// The result of remove is dropped, and the catch keeps an exception from ending the process
// through noexcept.
void file_remove(filesystem& fs, const std::string& path) noexcept {
    try {
        std::string error;
        string_sink_std sink(error);
        fs.remove(path.c_str(), sink);
    } catch (...) {
    }
}

void file_replace(filesystem& fs, const std::string& path, std::string_view data) {
    std::string error;
    string_sink_std sink(error);
    throw_on_failure(fs.replace_file(path.c_str(), data.data(), data.size(), sink), error);
}

std::optional<std::string> md5_hex(std::string_view text) {
    auto hasher = try_service<hasher_md5>();
    if (!hasher) return std::nullopt;
    uint8_t digest[16];
    if (!hasher->process(text.data(), text.size(), digest)) return std::nullopt;
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(32);
    // High half first: 0x3F becomes "3f", and 16 bytes give 32 digits.
    for (uint8_t b : digest) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return hex;
}

std::optional<std::string> uGetOpenFileName(window_handle parent, const char* filter,
                                            unsigned filter_index, const char* default_extension,
                                            const char* title, const char* initial_folder,
                                            const char* initial_name, bool save) {
    auto dialog = try_service<file_dialog>();
    if (!dialog) return std::nullopt;
    std::string path;
    string_sink_std sink(path);
    // A false result discards whatever path holds.
    if (!dialog->get_file_name(parent, filter, filter_index, default_extension, title,
                               initial_folder, initial_name, save, sink))
        return std::nullopt;
    return path;
}

}  // namespace mxd
