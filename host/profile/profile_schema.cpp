#include "host/profile/profile_schema.h"

#include <array>
#include <string>

namespace host {

namespace {

// Entry i takes the schema from version i to i + 1. Append; never edit a released step.
constexpr std::array migrations = {
    R"sql(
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
)sql",
};

}  // namespace

int64_t profile_schema_version() { return static_cast<int64_t>(migrations.size()); }

void migrate_profile_schema(sqlite::database& db, int64_t from) {
    for (auto v = from; v < profile_schema_version(); ++v) db.exec(migrations[static_cast<size_t>(v)]);
    db.exec("PRAGMA application_id = " + std::to_string(profile_application_id));
    db.exec("PRAGMA user_version = " + std::to_string(profile_schema_version()));
}

}  // namespace host
