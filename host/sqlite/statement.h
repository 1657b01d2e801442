// A prepared statement. Parameters are 1-based, columns 0-based, as in SQLite.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace host::sqlite {

class database;

class statement {
public:
    statement(const database& db, std::string_view sql);
    ~statement();
    statement(statement&& o) noexcept;
    statement& operator=(statement&& o) noexcept;
    statement(const statement&) = delete;
    statement& operator=(const statement&) = delete;

    // Binding copies the value (SQLITE_TRANSIENT). Returns *this for chaining.
    statement& bind(int index, int64_t value);
    statement& bind(int index, double value);
    statement& bind(int index, std::string_view text);
    // Binds the text without a copy (SQLITE_STATIC), which saves an allocation per value: the
    // text must stay as it is until the statement has run, and be bound again before every run.
    statement& bind_unowned(int index, std::string_view text);
    statement& bind_blob(int index, std::string_view bytes);
    statement& bind_null(int index);

    // True while a row is available; false once the statement is done. Throws on failure.
    // Defined here, as are the column reads: a load of the library makes millions of them.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        return rc == SQLITE_ROW || (rc != SQLITE_DONE && failed_step(rc));
    }
    // Runs a statement that yields no rows.
    void run() {
        step();
        reset();
    }
    // Ready to step again; bindings are kept until rebound.
    void reset() noexcept;

    bool column_is_null(int column) const noexcept;
    int64_t column_int(int column) const noexcept { return sqlite3_column_int64(stmt_, column); }
    double column_double(int column) const noexcept { return sqlite3_column_double(stmt_, column); }
    // The text or blob bytes of the current row; the view is valid until the next step.
    std::string_view column_text(int column) const noexcept {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string_view();
    }
    std::string_view column_blob(int column) const noexcept;

private:
    // After a step that failed: resets the statement, so it stays usable, and throws the
    // connection's error (false for a code that is none).
    bool failed_step(int rc);

    sqlite3_stmt* stmt_ = nullptr;
    const database* db_ = nullptr;
};

}  // namespace host::sqlite
