// One open SQLite database. Move-only; closes itself. Every failure throws sqlite::error.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace host::sqlite {

class statement;

class database {
public:
    enum class mode { read_write, read_write_create, read_only };

    // Opens (or creates, with read_write_create) the file; waits up to `busy_ms` for a lock
    // another process holds. Nothing is read or written yet.
    database(const std::filesystem::path& file, mode m, int busy_ms = 10000);
    ~database();
    database(database&& o) noexcept;
    database& operator=(database&& o) noexcept;
    database(const database&) = delete;
    database& operator=(const database&) = delete;

    // Runs one or more statements without results.
    void exec(std::string_view sql);
    statement prepare(std::string_view sql);

    // The value of a pragma that yields one integer, e.g. "application_id".
    int64_t pragma_int(const char* name);

    int64_t last_insert_rowid() const noexcept { return sqlite3_last_insert_rowid(db_); }
    int changes() const noexcept { return sqlite3_changes(db_); }
    bool in_transaction() const noexcept { return sqlite3_get_autocommit(db_) == 0; }
    // Whether SQLite opened the file without write access.
    bool is_read_only() const noexcept { return sqlite3_db_readonly(db_, "main") == 1; }
    const std::filesystem::path& file() const noexcept { return file_; }
    sqlite3* handle() const noexcept { return db_; }

    // Throws the error of the last call when `rc` is not a success code.
    void check(int rc) const;

private:
    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
};

}  // namespace host::sqlite
