/*
 * Wraps the SQLite calls that prepare, bind, reset and read a statement, and owns the prepared
 * handle until it is finalized. Each bind passes SQLite's result code to the connection's check
 * and returns the object for chaining. Stepping lives in the header; only its failures come here,
 * to failed_step. A moved-from statement holds a null handle, which sqlite3_finalize accepts.
 */
#include "host/sqlite/statement.h"

#include <utility>

#include "host/sqlite/database.h"

namespace host::sqlite {

// Only the first statement in sql is compiled, as no tail pointer is asked for. On failure SQLite
// leaves stmt_ null, so nothing leaks although the destructor does not run.
statement::statement(const database& db, std::string_view sql) : db_(&db) {
    db.check(sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt_,
                                nullptr));
}

statement::~statement() { sqlite3_finalize(stmt_); }

statement::statement(statement&& o) noexcept
    : stmt_(std::exchange(o.stmt_, nullptr)), db_(o.db_) {}

statement& statement::operator=(statement&& o) noexcept {
    // Without this test a self-move would finalize the handle and then keep the dangling pointer.
    if (this != &o) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(o.stmt_, nullptr);
        db_ = o.db_;
    }
    return *this;
}

statement& statement::bind(int index, int64_t value) {
    db_->check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

statement& statement::bind(int index, double value) {
    db_->check(sqlite3_bind_double(stmt_, index, value));
    return *this;
}

statement& statement::bind(int index, std::string_view text) {
    db_->check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8));
    return *this;
}

statement& statement::bind_unowned(int index, std::string_view text) {
    db_->check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC,
                                   SQLITE_UTF8));
    return *this;
}

statement& statement::bind_blob(int index, std::string_view bytes) {
    // A zero-length blob, not NULL, for an empty value.
    db_->check(bytes.empty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                             : sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(),
                                                   SQLITE_TRANSIENT));
    return *this;
}

statement& statement::bind_null(int index) {
    db_->check(sqlite3_bind_null(stmt_, index));
    return *this;
}

bool statement::failed_step(int rc) {
    sqlite3_reset(stmt_);  // keeps the statement usable; the error stays on the connection
    db_->check(rc);
    return false;
}

void statement::reset() noexcept { sqlite3_reset(stmt_); }

bool statement::column_is_null(int column) const noexcept {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string_view statement::column_blob(int column) const noexcept {
    // SQLite returns null for a zero-length blob as well as for NULL, so both read as an empty
    // view; column_is_null tells them apart.
    auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string_view();
}

}  // namespace host::sqlite
