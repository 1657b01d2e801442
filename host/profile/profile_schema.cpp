#include "host/profile/profile_schema.h"

#include <array>
#include <string>

#include "host/sqlite/statement.h"
#include "sdk/settings_stream.h"

namespace host {

namespace {

// Entry i takes the schema from version i to i + 1. Append; never edit a released step.
struct migration {
    const char* sql;
    void (*then)(sqlite::database&) = nullptr;  // work SQL alone cannot do
};

// The one settings stream becomes a row per setting. A stream that cannot be cut into records
// is kept aside as it was, never lost.
void split_stored_settings(sqlite::database& db) {
    std::string stream;
    {
        auto old = db.prepare("SELECT stream FROM settings WHERE id = 1");
        if (old.step()) stream = old.column_blob(0);
    }
    auto records = mxd::split_settings_stream(stream);
    if (!records) {
        db.exec("ALTER TABLE settings RENAME TO settings_unreadable");
        return;
    }
    auto insert = db.prepare("INSERT OR REPLACE INTO setting_values (guid, value) VALUES (?, ?)");
    for (const auto& [guid, value] : *records)
        insert.bind(1, mxd::guid_format(guid)).bind_blob(2, value).run();
    db.exec("DROP TABLE settings");
}

const std::array<migration, 5> migrations = {{
    {R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value) WITHOUT ROWID;
CREATE TABLE settings (id INTEGER PRIMARY KEY CHECK (id = 1), stream BLOB NOT NULL);
CREATE TABLE tracks (
    id INTEGER PRIMARY KEY,
    path TEXT NOT NULL UNIQUE,
    size INTEGER NOT NULL,
    mtime_ns INTEGER NOT NULL,
    length REAL NOT NULL
);
CREATE TABLE track_tags (
    track_id INTEGER NOT NULL REFERENCES tracks (id) ON DELETE CASCADE,
    field TEXT NOT NULL,
    value_index INTEGER NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (track_id, field, value_index)
) WITHOUT ROWID;
CREATE TABLE playlists (
    id INTEGER PRIMARY KEY,
    position INTEGER NOT NULL,
    name TEXT NOT NULL
);
CREATE TABLE playlist_items (
    playlist_id INTEGER NOT NULL REFERENCES playlists (id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    track_id INTEGER NOT NULL REFERENCES tracks (id) ON DELETE CASCADE,
    selected INTEGER NOT NULL,
    PRIMARY KEY (playlist_id, position)
) WITHOUT ROWID;
CREATE INDEX playlist_items_by_track ON playlist_items (track_id);
)sql"},
    // Settings by GUID, so a process writes only what it changed; track and playlist ids never
    // come back once used (a job holding an old id must not reach a newer row). Rebuilt with
    // foreign keys off (profile::open), so the drops cascade to nothing.
    {R"sql(
CREATE TABLE setting_values (guid TEXT PRIMARY KEY, value BLOB NOT NULL) WITHOUT ROWID;
CREATE TABLE tracks_new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    path TEXT NOT NULL UNIQUE,
    size INTEGER NOT NULL,
    mtime_ns INTEGER NOT NULL,
    length REAL NOT NULL
);
INSERT INTO tracks_new SELECT id, path, size, mtime_ns, length FROM tracks;
DROP TABLE tracks;
ALTER TABLE tracks_new RENAME TO tracks;
CREATE TABLE playlists_new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    position INTEGER NOT NULL,
    name TEXT NOT NULL
);
INSERT INTO playlists_new SELECT id, position, name FROM playlists;
DROP TABLE playlists;
ALTER TABLE playlists_new RENAME TO playlists;
)sql",
     split_stored_settings},
    // Copies of playlists in players (a file, an MPD stored playlist): only what is recorded
    // here is ever replaced or removed; kept when the playlist goes, until its copy is gone.
    // How each playlist was made, so refresh can make it again.
    {R"sql(
CREATE TABLE playlist_copies (
    sink TEXT NOT NULL,
    playlist_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    PRIMARY KEY (sink, playlist_id)
) WITHOUT ROWID;
CREATE TABLE playlist_origins (
    playlist_id INTEGER PRIMARY KEY REFERENCES playlists (id) ON DELETE CASCADE,
    kind TEXT NOT NULL,
    command TEXT NOT NULL,
    argument TEXT,
    made_at INTEGER NOT NULL
);
)sql"},
    // The command line that made a playlist, as `playlists` shows it.
    {R"sql(
ALTER TABLE playlist_origins ADD COLUMN shown TEXT NOT NULL DEFAULT '';
)sql"},
    // The paths' uniqueness as an index of its own, which an import into an empty library drops
    // and builds again once after its rows (a constraint's index cannot be dropped). The id
    // sequence goes along, so ids still never come back.
    {R"sql(
CREATE TABLE tracks_new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    path TEXT NOT NULL,
    size INTEGER NOT NULL,
    mtime_ns INTEGER NOT NULL,
    length REAL NOT NULL
);
INSERT INTO tracks_new SELECT id, path, size, mtime_ns, length FROM tracks;
DELETE FROM sqlite_sequence WHERE name = 'tracks_new';
INSERT INTO sqlite_sequence (name, seq) SELECT 'tracks_new', seq FROM sqlite_sequence
    WHERE name = 'tracks';
DROP TABLE tracks;
ALTER TABLE tracks_new RENAME TO tracks;
CREATE UNIQUE INDEX tracks_by_path ON tracks (path);
)sql"},
}};

}  // namespace

int64_t profile_schema_version() { return static_cast<int64_t>(migrations.size()); }

void migrate_profile_schema(sqlite::database& db, int64_t from) {
    for (auto v = from; v < profile_schema_version(); ++v) {
        const migration& step = migrations[static_cast<size_t>(v)];
        db.exec(step.sql);
        if (step.then) step.then(db);
    }
    db.exec("PRAGMA application_id = " + std::to_string(profile_application_id));
    db.exec("PRAGMA user_version = " + std::to_string(profile_schema_version()));
}

}  // namespace host
