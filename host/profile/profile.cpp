/*
 * Opens the profile database in a folder, creating or upgrading it as needed, and stores the
 * module's settings in it. Opening makes the folder, creates a missing file, checks the file's
 * header, connects and then migrates an older schema, in that order; a failure gives null and a
 * text in error. Saving settings and setting them aside both go through write, which runs the work
 * in one transaction and turns SQLite errors into profile_error. The settings travel as one
 * stream, which is split into records to be saved and joined from the rows when loaded.
 */
#include "host/profile/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/profile/profile_schema.h"
#include "host/profile/write_error_text.h"
#include "host/sqlite/error.h"
#include "host/sqlite/statement.h"
#include "host/sqlite/transaction.h"
#include "sdk/settings_stream.h"

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr const char* database_file_name = "profile.sqlite";

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::string errno_text(int e) { return std::strerror(e); }

// Creates each missing folder of `dir` with mode 0700; folders that exist are left as they are.
bool ensure_folder(const fs::path& dir, std::string& error) {
    fs::path prefix;
    for (const auto& part : dir) {
        prefix /= part;
        struct stat st{};
        if (::stat(prefix.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                error = "cannot use the profile folder " + quoted(dir) + ": " + quoted(prefix) +
                        " is not a folder";
                return false;
            }
            continue;
        }
        // EEXIST means that another process made the folder since the stat, which counts as
        // success.
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create the profile folder " + quoted(prefix) + ": " + errno_text(errno);
            return false;
        }
        // The umask may have taken bits away; the owner needs all three.
        ::chmod(prefix.c_str(), 0700);
    }
    return true;
}

uint32_t big_endian_u32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Reads the database header straight from the file, so a file that is not ours is identified
// without SQLite ever touching it (no journal recovery, no lock files). Empty when it is ours.
std::string check_identity(const fs::path& file) {
    // O_NOFOLLOW makes a symbolic link fail to open. The descriptor is closed again before open
    // makes its connection: closing it later would drop the POSIX locks this process holds on the
    // file.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return "cannot open " + quoted(file) + ": " + errno_text(errno);
    unsigned char header[100];
    ssize_t n = ::pread(fd, header, sizeof header, 0);
    int read_errno = errno;
    ::close(fd);
    if (n < 0) return "cannot read " + quoted(file) + ": " + errno_text(read_errno);
    static constexpr char magic[] = "SQLite format 3";  // with its NUL: 16 bytes
    // The length is tested first, because a short or empty file leaves header bytes unset.
    if (n < static_cast<ssize_t>(sizeof header) || std::memcmp(header, magic, sizeof magic) != 0)
        return quoted(file) + " is not a Mixdrift profile (not an SQLite database); it is left "
                              "as it is";
    if (big_endian_u32(header + 68) != profile_application_id)
        return quoted(file) + " is not a Mixdrift profile (an SQLite database of another "
                              "program); it is left as it is";
    return {};
}

// Both settings belong to the connection and are not stored in the file, so each new connection
// needs them.
void configure_connection(sqlite::database& db) {
    db.exec("PRAGMA foreign_keys = ON; PRAGMA synchronous = FULL");
}

// A step may rebuild a table that others refer to: foreign keys are off meanwhile (they cannot
// change inside a transaction), so its drop cascades to nothing, and checked before the commit.
// Another process may have brought it up to date while this one waited for the lock.
void migrate(sqlite::database& db) {
    db.exec("PRAGMA foreign_keys = OFF");
    struct restore {
        sqlite::database& db;
        // Calls SQLite directly and ignores the result, since a destructor must not throw.
        ~restore() { sqlite3_exec(db.handle(), "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr); }
    } on{db};
    sqlite::transaction t(db);
    // Read inside the transaction, as the version that open saw may be out of date by now.
    int64_t from = db.pragma_int("user_version");
    if (from >= profile_schema_version()) return;
    migrate_profile_schema(db, from);
    // foreign_key_check returns a row for each violation, so a single row is enough to give up
    // before the commit.
    if (db.prepare("PRAGMA foreign_key_check").step())
        throw std::runtime_error("the profile's tables do not agree with each other");
    t.commit();
}

// Creates a complete, empty profile under a temporary name and moves it into place, so
// profile.sqlite never exists half-made.
bool create_database(const fs::path& dir, const fs::path& file, std::string& error) {
    // In the same folder because a rename cannot cross file systems; mkostemp fills in the X's in
    // place.
    std::string temp = (dir / ".profile.sqlite.XXXXXX").string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot create the profile in " + quoted(dir) + ": " + errno_text(errno);
        return false;
    }
    // It will hold the settings with the password digest: the owner only.
    ::fchmod(fd, 0600);
    ::close(fd);
    try {
        // SQLite takes the empty file as a new database. The connection closes at the end of this
        // block, before the file is moved.
        sqlite::database db(temp, sqlite::database::mode::read_write);
        configure_connection(db);
        migrate(db);
    } catch (const std::exception& e) {
        ::unlink(temp.c_str());
        error = std::string("cannot create the profile: ") + e.what();
        return false;
    }
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) != 0) {
        int e = errno;
        if (e == EEXIST) {
            // Another mixdrift-host created it meanwhile: use that one.
            ::unlink(temp.c_str());
            return true;
        }
        // EINVAL and ENOSYS can mean that the file system or kernel lacks RENAME_NOREPLACE; just
        // these two lead to a plain rename.
        if ((e != EINVAL && e != ENOSYS) || ::rename(temp.c_str(), file.c_str()) != 0) {
            ::unlink(temp.c_str());
            error = "cannot create " + quoted(file) + ": " + errno_text(e);
            return false;
        }
    }
    // Syncing the folder makes the new name last through a crash; failing to do so is not treated
    // as an error.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace

// db_ must be declared before data_version_seen_: members are initialised in declaration order,
// and the first value is read through db_.
profile::profile(fs::path dir, sqlite::database db)
    : dir_(std::move(dir)), db_(std::move(db)), data_version_seen_(db_.pragma_int("data_version")) {}

std::unique_ptr<profile> profile::open(const fs::path& dir_given, std::string& error,
                                       std::chrono::milliseconds lock_wait) {
    try {
        fs::path dir = fs::absolute(dir_given).lexically_normal();
        // Drops a trailing slash: "/a/b/" has an empty file name and becomes "/a/b".
        if (!dir.has_filename()) dir = dir.parent_path();
        if (!ensure_folder(dir, error)) return nullptr;
        fs::path file = dir / database_file_name;

        struct stat st{};
        // lstat looks at the link itself, so a symbolic link is refused below as not a regular
        // file, even one that points nowhere.
        if (::lstat(file.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                error = "cannot open " + quoted(file) + ": " + errno_text(errno);
                return nullptr;
            }
            if (!create_database(dir, file, error)) return nullptr;
        } else if (!S_ISREG(st.st_mode)) {
            error = quoted(file) + " is not a Mixdrift profile (not a regular file); it is left "
                                   "as it is";
            return nullptr;
        }
        // Also run after create_database, since the file may be one that another process put there
        // meanwhile.
        if (error = check_identity(file); !error.empty()) return nullptr;

        // Opens read-only by itself when the file cannot be written.
        sqlite::database db(file, sqlite::database::mode::read_write,
                            static_cast<int>(lock_wait.count()));
        configure_connection(db);
        int64_t version = db.pragma_int("user_version");
        if (version > profile_schema_version()) {
            error = quoted(file) + " was written by a newer mixdrift-host (profile version " +
                    std::to_string(version) + ", this one knows up to " +
                    std::to_string(profile_schema_version()) + "); it is left as it is";
            return nullptr;
        }
        std::unique_ptr<profile> p(new profile(dir, std::move(db)));
        if (version < profile_schema_version()) {
            try {
                migrate(p->db());
            } catch (const sqlite::error& e) {
                error = "cannot bring the profile up to date: " + write_error_text(e, p->db().file());
                return nullptr;
            } catch (const std::exception& e) {
                error = std::string("cannot bring the profile up to date: ") + e.what();
                return nullptr;
            }
        }
        return p;
    } catch (const std::exception& e) {
        error = std::string("cannot open the profile: ") + e.what();
        return nullptr;
    }
}

bool profile::changed_elsewhere() {
    // SQLite changes data_version for commits made by other connections but not for this
    // connection's own, so write does not trigger it. Storing the value makes the next call report
    // only newer changes.
    int64_t now = db_.pragma_int("data_version");
    bool changed = now != data_version_seen_;
    data_version_seen_ = now;
    return changed;
}

void profile::write(const std::function<void(sqlite::database&)>& work) {
    try {
        sqlite::transaction t(db_);
        // An exception from work skips the commit; one that is not an sqlite::error reaches the
        // caller unchanged.
        work(db_);
        t.commit();
    } catch (const sqlite::error& e) {
        throw profile_error(write_error_text(e, db_.file()));
    }
}

std::optional<std::string> profile::load_settings() {
    auto s = db_.prepare("SELECT guid, value FROM setting_values ORDER BY guid");
    // Stays without a value when no row has a valid GUID, which callers can tell from an empty
    // stream.
    std::optional<std::string> stream;
    while (s.step()) {
        auto guid = mxd::guid_parse(s.column_text(0));
        if (!guid) continue;  // not a setting of the module: never handed to it
        if (!stream) stream.emplace();
        mxd::append_settings_record(*stream, *guid, s.column_blob(1));
    }
    return stream;
}

// Compares by GUID and writes just the records that are new or differ: with A=1, B=2 before and
// A=1, B=3, C=4 now, it writes B and C and returns 2. A setting missing from now keeps its row in
// the table.
size_t profile::save_changed_settings(std::string_view before, std::string_view now) {
    auto old_records = mxd::split_settings_stream(before);
    auto new_records = mxd::split_settings_stream(now);
    if (!old_records || !new_records)
        throw profile_error("cannot save the settings: the module gave a damaged settings stream");
    std::vector<std::pair<GUID, std::string_view>> changed;
    for (const auto& record : *new_records) {
        bool same = false;
        for (const auto& old : *old_records)
            if (old.first == record.first) same = old.second == record.second;
        if (!same) changed.push_back(record);
    }
    if (changed.empty()) return 0;  // nothing written: a read-only profile can still be shown
    write([&](sqlite::database& db) {
        auto put = db.prepare("INSERT OR REPLACE INTO setting_values (guid, value) VALUES (?, ?)");
        for (const auto& [guid, value] : changed)
            put.bind(1, mxd::guid_format(guid)).bind_blob(2, value).run();
    });
    return changed.size();
}

bool profile::has_unreadable_settings() {
    return db_.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
                       "'settings_unreadable'")
        .step();
}

// Moves the settings to settings_backup, adding to what earlier calls put there, and returns the
// number of rows moved: 5 settings and one unreadable stream give 6. Copying and deleting share a
// transaction, so the settings are not deleted unless the copy is kept.
size_t profile::set_settings_aside() {
    size_t rows = 0;
    const bool unreadable = has_unreadable_settings();
    write([&](sqlite::database& db) {
        db.exec(
            "CREATE TABLE IF NOT EXISTS settings_backup (id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "set_aside_at TEXT NOT NULL, guid TEXT, value BLOB NOT NULL)");
        db.exec(
            "INSERT INTO settings_backup (set_aside_at, guid, value) "
            "SELECT datetime('now'), guid, value FROM setting_values ORDER BY guid");
        // The count is that of the latest changing statement, so it must be read before the DELETE
        // below.
        rows += static_cast<size_t>(db.changes());
        db.exec("DELETE FROM setting_values");
        if (unreadable) {
            // The stream an earlier version stored, as it was: no GUID.
            db.exec(
                "INSERT INTO settings_backup (set_aside_at, guid, value) "
                "SELECT datetime('now'), NULL, stream FROM settings_unreadable");
            rows += static_cast<size_t>(db.changes());
            db.exec("DROP TABLE settings_unreadable");
        }
    });
    return rows;
}

}  // namespace host
