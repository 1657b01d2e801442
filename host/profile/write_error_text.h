// What a failed write to the profile tells a person: SQLite's message and, in words, what
// happened (out of file descriptors, full disk, read-only, which process holds the lock).
#pragma once

#include <filesystem>
#include <string>

#include "host/sqlite/error.h"

namespace host {

// "cannot write the profile: MESSAGE (WHAT HAPPENED)". `database_file` is asked who holds its
// lock when the error is a busy database.
std::string write_error_text(const sqlite::error& e, const std::filesystem::path& database_file);

// Who holds a lock on an SQLite database file, e.g. "another mixdrift-host (process 4711) is
// writing this profile"; a general text when the holder cannot be found.
std::string lock_holder_text(const std::filesystem::path& database_file);

}  // namespace host
