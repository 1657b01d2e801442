/*
 * Tests the profile on disk: who may access it, how settings are saved, how older layouts are
 * upgraded, and what happens to failed writes and to files that are not profiles. Apart from the
 * test that runs a migration directly on a database, they go through profile::open, which gives a
 * false result and an error text on failure. Settings are handled as a byte stream of records
 * built by stream_of. Saving takes two such streams, the state a process started from and its
 * present one, and writes the difference.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/profile/profile.h"
#include "host/profile/profile_schema.h"
#include "host/sqlite/database.h"
#include "host/sqlite/error.h"
#include "host/sqlite/statement.h"
#include "sdk/settings_stream.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using mxd::test::read_file;
using mxd::test::temp_folder;
using mxd::test::write_file;

// The mask drops the file type and keeps the permission, set-id and sticky bits, so a stray
// special bit also fails a comparison with 0700. If stat fails, the failure is recorded and the
// zeroed structure gives 0.
mode_t mode_of(const fs::path& p) {
    struct stat st{};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Directory order is unspecified, so the names go into a set; comparing whole sets also reveals
// any extra file left in the folder.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// The umask belongs to the whole process, and umask() returns the old value as it sets the new
// one. Restoring it in the destructor also covers the early return of a failed ASSERT.
class umask_scope {
public:
    explicit umask_scope(mode_t m) : old_(::umask(m)) {}
    ~umask_scope() { ::umask(old_); }

private:
    mode_t old_;
};

TEST(Profile, CreatesFolderAndDatabaseForTheOwnerOnly) {
    temp_folder tmp;
    umask_scope open_umask(0);  // the modes must not depend on the caller's umask
    std::string error;
    auto dir = tmp / "a/b/mixdrift";
    auto p = host::profile::open(dir, error);
    ASSERT_TRUE(p) << error;
    // Parent folders that had to be created get the same restricted mode as the profile folder.
    EXPECT_EQ(mode_of(tmp / "a"), 0700u);
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(mode_of(dir / "profile.sqlite"), 0600u);
    EXPECT_EQ(p->dir(), dir);
    // The profile is still open at this point, so even then no journal or other side file may lie
    // next to the database.
    EXPECT_EQ(names_in(dir), std::set<std::string>{"profile.sqlite"});
}

// A settings stream as the module writes it: one record per (GUID, value).
std::string stream_of(const std::vector<std::pair<const char*, std::string>>& records) {
    std::string out;
    for (const auto& [guid, value] : records)
        mxd::append_settings_record(out, *mxd::guid_parse(guid), value);
    return out;
}

// Both GUID texts must be well formed, because stream_of dereferences the parse result directly.
constexpr const char* user_guid = "{11111111-2222-3333-4444-555555555555}";
constexpr const char* limit_guid = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";

TEST(Profile, SavesOnlyTheSettingsThisProcessChanged) {
    temp_folder tmp;
    std::string error;
    // The length counts three leading bytes, "value", a NUL and "tail". Without it the string
    // would end at the first NUL, and the test would not show that values are kept as raw bytes.
    const std::string binary("\x01\x00\xffvalue\x00tail", 13);
    const auto defaults = stream_of({{user_guid, ""}, {limit_guid, "50"}});
    {
        auto p = host::profile::open(tmp.path(), error);
        ASSERT_TRUE(p) << error;
        // A new profile has no stored settings at all, which is distinct from storing the
        // defaults. Saving two equal streams must leave it that way.
        EXPECT_FALSE(p->load_settings());
        EXPECT_EQ(p->save_changed_settings(defaults, defaults), 0u);  // nothing to write
        EXPECT_FALSE(p->load_settings());
        EXPECT_EQ(p->save_changed_settings(defaults, stream_of({{user_guid, binary}, {limit_guid, "50"}})), 1u);
    }
    auto p = host::profile::open(tmp.path(), error);
    ASSERT_TRUE(p) << error;
    // The limit was 50 in both streams of the earlier save, so it was never stored and just the
    // user record comes back.
    EXPECT_EQ(p->load_settings(), stream_of({{user_guid, binary}}));
    // Process A started before B stored the user; A changed only the limit: both are kept.
    EXPECT_EQ(p->save_changed_settings(defaults, stream_of({{user_guid, ""}, {limit_guid, "7"}})), 1u);
    // The user value was empty in both streams, so it counted as unchanged and the stored one
    // survived. Writing the whole present stream would have erased it.
    EXPECT_EQ(p->load_settings(), stream_of({{user_guid, binary}, {limit_guid, "7"}}));
    // A setting changed by both: the later write wins.
    EXPECT_EQ(p->save_changed_settings(defaults, stream_of({{user_guid, "bob"}, {limit_guid, "50"}})), 1u);
    // Here the limit is 50 on both sides, so the stored 7 stays although it differs from what this
    // caller holds.
    EXPECT_EQ(p->load_settings(), stream_of({{user_guid, "bob"}, {limit_guid, "7"}}));
    // A stream that cannot be split into records is refused with an exception instead of being
    // taken as an empty set of changes.
    EXPECT_THROW(p->save_changed_settings(defaults, "damaged"), host::profile_error);
}

TEST(Profile, OlderProfileIsBroughtUpToDateWithNothingLost) {
    temp_folder tmp;
    const auto file = tmp / "profile.sqlite";
    const std::string stream = stream_of({{user_guid, "alice"}, {limit_guid, "9"}});
    {
        // The first released layout, with a track in a playlist and the settings in one blob.
        host::sqlite::database db(file, host::sqlite::database::mode::read_write_create);
        // The old tables are written out here so that the starting point stays the same when the
        // current schema changes. Their ids are plain INTEGER PRIMARY KEY, with which SQLite may
        // hand out the highest id again after its row is deleted.
        db.exec(R"sql(
PRAGMA application_id = 1297630288; PRAGMA user_version = 1;
CREATE TABLE meta (key TEXT PRIMARY KEY, value) WITHOUT ROWID;
CREATE TABLE settings (id INTEGER PRIMARY KEY CHECK (id = 1), stream BLOB NOT NULL);
CREATE TABLE tracks (id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, size INTEGER NOT NULL,
    mtime_ns INTEGER NOT NULL, length REAL NOT NULL);
CREATE TABLE track_tags (track_id INTEGER NOT NULL REFERENCES tracks (id) ON DELETE CASCADE,
    field TEXT NOT NULL, value_index INTEGER NOT NULL, value TEXT NOT NULL,
    PRIMARY KEY (track_id, field, value_index)) WITHOUT ROWID;
CREATE TABLE playlists (id INTEGER PRIMARY KEY, position INTEGER NOT NULL, name TEXT NOT NULL);
CREATE TABLE playlist_items (playlist_id INTEGER NOT NULL REFERENCES playlists (id) ON DELETE CASCADE,
    position INTEGER NOT NULL, track_id INTEGER NOT NULL REFERENCES tracks (id) ON DELETE CASCADE,
    selected INTEGER NOT NULL, PRIMARY KEY (playlist_id, position)) WITHOUT ROWID;
CREATE INDEX playlist_items_by_track ON playlist_items (track_id);
INSERT INTO tracks VALUES (3, '/m/a.flac', 1, 0, 1.5);
INSERT INTO track_tags VALUES (3, 'title', 0, 'A');
INSERT INTO playlists VALUES (4, 0, 'mix');
INSERT INTO playlist_items VALUES (4, 0, 3, 1);
)sql");
        db.prepare("INSERT INTO settings VALUES (1, ?)").bind_blob(1, stream).run();
    }
    std::string error;
    // The block above has closed its own connection by now, so the upgrade starts from a finished
    // file.
    auto p = host::profile::open(tmp.path(), error);
    ASSERT_TRUE(p) << error;
    // Whatever tables hold the settings after the upgrade, they must read back as the same bytes,
    // record order included.
    EXPECT_EQ(p->load_settings(), stream);
    // Joins the first column of all rows, with a semicolon after each. It reads through the open
    // profile, so it also sees the write made further down.
    auto rows = [&](const char* sql) {
        auto s = p->db().prepare(sql);
        std::string out;
        while (s.step()) out += std::string(s.column_text(0)) + ";";
        return out;
    };
    EXPECT_EQ(rows("SELECT id || ' ' || path FROM tracks"), "3 /m/a.flac;");
    EXPECT_EQ(rows("SELECT value FROM track_tags WHERE track_id = 3"), "A;");
    EXPECT_EQ(rows("SELECT playlist_id || ' ' || track_id FROM playlist_items"), "4 3;");
    EXPECT_EQ(rows("PRAGMA integrity_check"), "ok;");
    // Ids are never given again, not even the highest after it was removed.
    p->write([](host::sqlite::database& db) {
        db.exec("DELETE FROM tracks; DELETE FROM playlists");
        db.exec("INSERT INTO tracks (path, size, mtime_ns, length) VALUES ('/m/b.flac', 1, 0, 1)");
        db.exec("INSERT INTO playlists (position, name) VALUES (0, 'new')");
    });
    // The highest ids were 3 and 4 before the tables were emptied. A plain key would start again
    // at 1, so 4 and 5 show that the upgrade carried the used ids over.
    EXPECT_EQ(rows("SELECT id FROM tracks"), "4;");
    EXPECT_EQ(rows("SELECT id FROM playlists"), "5;");
}

// The step that gives the paths' uniqueness an index of its own: a track id once used, even
// the highest, is never given again, and a path still cannot be given twice.
TEST(Profile, PathIndexStepKeepsTheIdSequence) {
    temp_folder tmp;
    host::sqlite::database db(tmp / "p.sqlite", host::sqlite::database::mode::read_write_create);
    // Track /b had id 2 and is gone, so the sequence stands at 2 while the highest remaining id is
    // 1. Rebuilding the table from its rows alone would give /c the id 2; the expected 3 shows
    // that the sequence was carried along.
    db.exec(R"sql(
CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL UNIQUE,
    size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL, length REAL NOT NULL);
INSERT INTO tracks (path, size, mtime_ns, length) VALUES ('/a', 1, 0, 1), ('/b', 1, 0, 1);
DELETE FROM tracks WHERE path = '/b';
)sql");
    host::migrate_profile_schema(db, 4);
    db.exec("INSERT INTO tracks (path, size, mtime_ns, length) VALUES ('/c', 1, 0, 1)");
    auto ids = db.prepare(
        "SELECT group_concat(track, ';') FROM (SELECT id || ' ' || path AS track FROM tracks "
        "ORDER BY id)");
    ASSERT_TRUE(ids.step());
    EXPECT_EQ(ids.column_text(0), "1 /a;3 /c");
    EXPECT_THROW(
        db.exec("INSERT INTO tracks (path, size, mtime_ns, length) VALUES ('/a', 1, 0, 1)"),
        host::sqlite::error)
        << "a path still cannot be given twice";
}

TEST(Profile, FailedWriteKeepsNothing) {
    temp_folder tmp;
    std::string error;
    auto p = host::profile::open(tmp.path(), error);
    ASSERT_TRUE(p) << error;
    const std::string kept = stream_of({{user_guid, "kept"}});
    // An empty starting stream has no records, so the record in kept counts as changed and is
    // stored.
    p->save_changed_settings("", kept);
    // Both statements succeed before the exception, so it is the rollback that has to undo them,
    // in two different tables.
    EXPECT_THROW(p->write([](host::sqlite::database& db) {
        db.exec("UPDATE setting_values SET value = 'lost'");
        db.exec("INSERT INTO tracks (path, size, mtime_ns, length) VALUES ('/a', 1, 0, 1)");
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(p->load_settings(), kept);
    auto count = p->db().prepare("SELECT count(*) FROM tracks");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.column_int(0), 0);
    // A statement SQLite refuses is a profile_error and rolls back as well.
    EXPECT_THROW(p->write([](host::sqlite::database& db) {
        db.exec("UPDATE setting_values SET value = 'lost'");
        // SQLite does not enforce foreign keys by default, so this insert fails only if the
        // profile's connection has turned them on.
        db.exec("INSERT INTO track_tags VALUES (999, 'title', 0, 'x')");  // no such track
    }),
                 host::profile_error);
    EXPECT_EQ(p->load_settings(), kept);
}

// Files that are not ours: each is refused and left exactly as it was, with nothing added.
TEST(Profile, RefusesFilesThatAreNotProfilesAndLeavesThemAlone) {
    // The connection closes when the lambda returns, so the file is complete before its bytes are
    // recorded for the later comparison.
    auto make_sqlite = [](const fs::path& f, const char* sql) {
        host::sqlite::database db(f, host::sqlite::database::mode::read_write_create);
        db.exec(sql);
    };
    struct foreign_case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* message;
    };
    // SQLite itself takes an empty file for a new, empty database, so the refusal of that case
    // must come from the profile code.
    const foreign_case cases[] = {
        {"text file", [](const fs::path& f) { write_file(f, "just some notes\n"); },
         "is not a Mixdrift profile"},
        {"empty file", [](const fs::path& f) { write_file(f, ""); }, "is not a Mixdrift profile"},
        {"foreign database",
         [&](const fs::path& f) { make_sqlite(f, "CREATE TABLE songs (x); INSERT INTO songs VALUES (1)"); },
         "is not a Mixdrift profile"},
        {"database of another application id",
         [&](const fs::path& f) { make_sqlite(f, "PRAGMA application_id = 42; CREATE TABLE t (x)"); },
         "is not a Mixdrift profile"},
        {"profile of a newer program",
         [&](const fs::path& f) {
             // The application id is that of a real profile and just the version is too high, so
             // this case must get its own message, one that points to a newer program.
             make_sqlite(f, "PRAGMA application_id = 1297630288; PRAGMA user_version = 99; "
                            "CREATE TABLE future (x)");
         },
         "newer mixdrift-host"},
    };
    for (const auto& c : cases) {
        temp_folder tmp;
        auto file = tmp / "profile.sqlite";
        c.make(file);
        const std::string before = read_file(file);
        const auto mode_before = mode_of(file);
        std::string error;
        EXPECT_FALSE(host::profile::open(tmp.path(), error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(file.string()), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(read_file(file), before) << c.what;
        EXPECT_EQ(mode_of(file), mode_before) << c.what;
        // A journal or similar file created while the database was being examined would show up
        // here even if the database itself was unchanged.
        EXPECT_EQ(names_in(tmp.path()), std::set<std::string>{"profile.sqlite"}) << c.what;
    }
}

TEST(Profile, ReadOnlyFolderReadsButRefusesWritesClearly) {
    temp_folder tmp;
    // Permission bits do not hold back root, so the body goes through run_unprivileged. It reports
    // by returned text instead of assertions: the empty string means that every step held, any
    // other names the step that failed.
    std::string outcome = mxd::test::run_unprivileged(tmp.path(), [&]() -> std::string {
        auto dir = tmp / "profile";
        std::string error;
        {
            auto p = host::profile::open(dir, error);
            if (!p) return "create: " + error;
            p->save_changed_settings("", stream_of({{user_guid, "stored"}}));
        }
        // Just the folder loses its write permission; the database file keeps its own mode.
        // Opening and reading must still work, but SQLite cannot create a journal beside the file,
        // so the save has to fail.
        if (::chmod(dir.c_str(), 0500) != 0) return "chmod failed";
        auto p = host::profile::open(dir, error);
        if (!p) return "reopen: " + error;
        const std::string stored = stream_of({{user_guid, "stored"}});
        if (p->load_settings() != stored) return "settings not read back";
        try {
            p->save_changed_settings(stored, stream_of({{user_guid, "new"}}));
            return "a write to a read-only folder succeeded";
        } catch (const host::profile_error& e) {
            if (std::string(e.what()).find("read-only") == std::string::npos)
                return std::string("unclear message: ") + e.what();
        }
        // The refused save must not show through the open profile either.
        if (p->load_settings() != stored) return "settings changed";
        // A profile that does not exist yet cannot be made there.
        if (host::profile::open(dir / "inner", error)) return "created in a read-only folder";
        if (error.find("Permission denied") == std::string::npos) return "unclear: " + error;
        return "";
    });
    EXPECT_EQ(outcome, "");
}

}  // namespace
