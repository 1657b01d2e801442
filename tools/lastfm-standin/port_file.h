// The port number for whoever started the stand-in.
#pragma once

#include <string>

namespace mxd::standin {

// Writes "PORT\n" to a temporary file beside path and renames it over path, so a reader sees
// either no file or the whole number. False (errno set) on failure.
bool write_port_file(const std::string& path, int port);

}  // namespace mxd::standin
