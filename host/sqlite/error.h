// A failed SQLite call, with SQLite's own message. Thrown inside the host only.
#pragma once

#include <stdexcept>
#include <string>

namespace host::sqlite {

class error : public std::runtime_error {
public:
    error(int code, const std::string& message, int system_errno = 0)
        : std::runtime_error(message), code_(code), system_errno_(system_errno) {}
    // SQLite's extended result code.
    int code() const noexcept { return code_; }
    // The errno of the system call that failed beneath it (EMFILE, ENOSPC...), or 0.
    int system_errno() const noexcept { return system_errno_; }
    // The database or its folder refused a write (read-only file, folder or medium).
    bool is_read_only() const noexcept;

private:
    int code_;
    int system_errno_;
};

}  // namespace host::sqlite
