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

// INSERT statements of 1 to `most` rows, each prepared when first needed. One statement for many
// rows costs much less than one per row, each of which finds the table's end again.
class rows_insert {
public:
    // `head` up to VALUES, `row` one row's parameters, e.g. "(?, ?)".
    rows_insert(sqlite::database& db, std::string head, std::string row, size_t most);
    size_t most() const { return most_; }
    // The statement for n rows, 1 <= n <= most().
    sqlite::statement& rows(size_t n);

private:
    sqlite::database& db_;
    std::string head_, row_;
    size_t most_;
    std::vector<sqlite::statement> by_rows_;  // [i] inserts i + 1 rows
};

// Writes tracks' tags several rows to a statement. A track's record must stay as it is until
// flush().
class tags_writer {
public:
    explicit tags_writer(sqlite::database& db);
    void add(int64_t track_id, const track_record& t);
    void flush();

private:
    struct row {
        int64_t track_id;
        const std::string* field;
        int64_t value_index;
        const std::string* value;
    };
    rows_insert insert_;
    std::vector<row> rows_;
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

// Writes tracks into an empty library, several to a statement and without the paths' index,
// which would take every row's path in no order; finish() builds it once after the rows. Inside
// the caller's transaction, which must be rolled back unless finish() succeeded.
class new_tracks_writer {
public:
    explicit new_tracks_writer(sqlite::database& db);
    void add(track_record t);
    // The tracks added so far.
    size_t added() const { return added_ + pending_.size(); }
    // The position, in the order added, of the first track whose path an earlier one has.
    std::optional<size_t> first_repeated_path();
    // Builds the paths' index again; returns first_repeated_path(), without the index when there
    // is one.
    std::optional<size_t> finish();

private:
    void write_pending();
    sqlite::database& db_;
    std::string index_sql_;
    rows_insert insert_;
    tags_writer tags_;
    std::vector<track_record> pending_;
    size_t added_ = 0;
    int64_t first_id_ = 0;
};

}  // namespace host
