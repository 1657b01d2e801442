/*
 * Owns one sqlite3 connection and turns SQLite result codes into error exceptions that carry the
 * file name, the message and the system errno. The constructor opens the file and then sets up
 * extended codes and the busy timeout. check takes its details from the connection's last error,
 * so it must run right after the call that failed.
 */
#include "host/sqlite/database.h"

#include <cerrno>
#include <string>
#include <utility>

#include "host/sqlite/error.h"
#include "host/sqlite/statement.h"

namespace host::sqlite {

bool error::is_read_only() const noexcept {
    // The low byte of an extended code is its primary code: SQLITE_READONLY_DBMOVED, 1032, gives
    // 8, which is SQLITE_READONLY.
    int primary = code_ & 0xff;
    if (primary == SQLITE_READONLY || primary == SQLITE_PERM) return true;
    // A file that cannot be opened is read-only only when the system said so, not when the
    // process ran out of file descriptors or memory.
    return primary == SQLITE_CANTOPEN &&
           (system_errno_ == 0 || system_errno_ == EACCES || system_errno_ == EPERM ||
            system_errno_ == EROFS);
}

database::database(const std::filesystem::path& file, mode m, int busy_ms) : file_(file) {
    // With NOMUTEX SQLite does not serialize calls on the connection, so two threads must not use
    // it at the same time.
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (m) {
        case mode::read_write: flags |= SQLITE_OPEN_READWRITE; break;
        case mode::read_write_create: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
        case mode::read_only: flags |= SQLITE_OPEN_READONLY; break;
    }
    int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails, so the details are read before
        // it is closed. The destructor does not run when a constructor throws, hence the close
        // here.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        int system_errno = db_ ? sqlite3_system_errno(db_) : 0;
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw error(rc, file.string() + ": " + message, system_errno);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busy_ms);
}

database::~database() {
    if (db_) sqlite3_close_v2(db_);
}

database::database(database&& o) noexcept
    : db_(std::exchange(o.db_, nullptr)), file_(std::move(o.file_)) {}

database& database::operator=(database&& o) noexcept {
    if (this != &o) {
        if (db_) sqlite3_close_v2(db_);
        // Leaves null in the source, so its destructor does not close the connection a second
        // time.
        db_ = std::exchange(o.db_, nullptr);
        file_ = std::move(o.file_);
    }
    return *this;
}

void database::check(int rc) const {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    throw error(sqlite3_extended_errcode(db_), file_.string() + ": " + sqlite3_errmsg(db_),
                sqlite3_system_errno(db_));
}

void database::exec(std::string_view sql) {
    // sqlite3_exec needs a terminating null, which a string_view does not guarantee.
    std::string text(sql);
    check(sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr));
}

statement database::prepare(std::string_view sql) { return statement(*this, sql); }

int64_t database::pragma_int(const char* name) {
    statement s(*this, std::string("PRAGMA ") + name);
    return s.step() ? s.column_int(0) : 0;
}

}  // namespace host::sqlite
