// A failed SQLite call, with SQLite's own message. Thrown inside the host only.
#pragma once

#include <stdexcept>
#include <string>

namespace host::sqlite {

class error : public std::runtime_error {
public:
    error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    // SQLite's extended result code.
    int code() const noexcept { return code_; }
    // The database or its folder refused a write (read-only file, folder or medium).
    bool is_read_only() const noexcept;

private:
    int code_;
};

}  // namespace host::sqlite
