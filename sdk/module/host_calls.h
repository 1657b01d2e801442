// Module-side wrappers of host calls that can fail: an abort becomes exception_aborted and a
// failure a std::runtime_error with the host's reason, so module code can use plain control flow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/abort.h"
#include "sdk/services/file_dialog.h"
#include "sdk/services/filesystem.h"
#include "sdk/services/http_client.h"

namespace mxd {

// Throws exception_aborted for aborted, std::runtime_error(error text) for failed.
void throw_on_failure(io_result r, const std::string& error);

service_ptr_t<http_reply> http_run(http_request& request, const std::string& url,
                                   abort_callback& abort);
// Bytes read into buffer; 0 at the end of the body.
size_t http_read(http_reply& reply, void* buffer, size_t size, abort_callback& abort);

service_ptr_t<file> file_open_read(filesystem& fs, const std::string& path);
service_ptr_t<file> file_create_new(filesystem& fs, const std::string& path);
uint64_t file_get_size(file& f);
size_t file_read(file& f, void* buffer, size_t size, abort_callback& abort);
void file_write(file& f, const void* data, size_t size, abort_callback& abort);
void file_flush(file& f);
void file_rename(filesystem& fs, const std::string& from, const std::string& to);
// Best effort: a failure is ignored.
void file_remove(filesystem& fs, const std::string& path) noexcept;
void file_replace(filesystem& fs, const std::string& path, std::string_view data);

// The 32 lower-case hex digits of the MD5 of text, from the host's hasher; nullopt when the host
// offers none.
std::optional<std::string> md5_hex(std::string_view text);

// The host's file dialog; the chosen path, or nullopt when cancelled or there is no dialog.
std::optional<std::string> uGetOpenFileName(window_handle parent, const char* filter,
                                            unsigned filter_index, const char* default_extension,
                                            const char* title, const char* initial_folder,
                                            const char* initial_name, bool save);

}  // namespace mxd
