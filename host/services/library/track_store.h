// Reading and writing tracks in the profile database. Writers run inside the caller's
// transaction (profile::write); readers throw sqlite::error.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/library/track_columns.h"
#include "host/common/library/track_handle.h"
#include "host/common/library/track_record.h"
#include "host/sqlite/database.h"
#include "host/sqlite/statement.h"

namespace host {

// Tracks as read from the profile: a new handle per track, in id order, reading its row of the
// store.
struct loaded_tracks {
    track_columns_ptr columns = track_columns::make();
    std::vector<service_ptr_t<track_handle>> handles;  // handle i reads row i
};

// Pieces of the library read side by side; together every track, in id order. The handles get
// this lock.
std::vector<loaded_tracks> load_all_tracks(sqlite::database& db,
                                           const std::shared_ptr<std::recursive_mutex>& lock);
// The tracks of these ids, in the order given, each read by its id alone (no other track row is
// touched); an id without a track is left out.
loaded_tracks load_tracks(sqlite::database& db, const std::vector<int64_t>& ids,
                          const std::shared_ptr<std::recursive_mutex>& lock);

struct file_facts {
    int64_t id = 0;
    uint64_t size = 0;
    int64_t mtime_ns = 0;
};

// Tracks whose path lies under `folder` (an absolute path), by path.
std::vector<std::pair<std::string, file_facts>> tracks_under(sqlite::database& db,
                                                             std::string_view folder);

// Writes a track's tags, all in one statement: the rows after the first go onto the table's
// last page without a search from its root.
class tags_writer {
public:
    explicit tags_writer(sqlite::database& db) : db_(db) {}
    void add(int64_t track_id, const track_record& t);

private:
    sqlite::database& db_;
    std::vector<sqlite::statement> by_rows_;  // [i] inserts i + 1 rows
};

// Prepared statements for writing many tracks in one transaction.
class track_writer {
public:
    explicit track_writer(sqlite::database& db);
    // Adds the track or replaces the one with the same path (keeping its id, so playlists keep
    // it). Returns true when it was new; track_id, when given, gets its id.
    bool put(const track_record& t, int64_t* track_id = nullptr);
    // Removes the track of that path and its playlist entries; false when there was none.
    bool remove(std::string_view path);

private:
    sqlite::database& db_;
    sqlite::statement find_, insert_, update_, clear_tags_, remove_;
    tags_writer tags_;
};

// Writes tracks into an empty library without the paths' index, which would take every row's
// path in no order; finish() builds it once after the rows. Inside the caller's transaction,
// which must be rolled back unless finish() succeeded.
class new_tracks_writer {
public:
    explicit new_tracks_writer(sqlite::database& db);
    // Adds the track and returns its id; the ids of one writer follow each other.
    int64_t add(const track_record& t);
    // The first track, in id order, whose path an earlier track has; 0 when there is none.
    int64_t first_repeated_path();
    // Builds the paths' index again; returns first_repeated_path(), without the index when it
    // is not 0.
    int64_t finish();

private:
    sqlite::database& db_;
    std::string index_sql_;
    sqlite::statement insert_;
    tags_writer tags_;
};

}  // namespace host
