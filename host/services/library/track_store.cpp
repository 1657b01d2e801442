#include "host/services/library/track_store.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

#include "host/sqlite/error.h"
#include "host/system/usable_cores.h"

namespace host {

namespace {

// Tracks with ids in [low, high] (every track when `all`), in id order: two ordered scans merged
// by track id (much faster than a query per track).
void load_range(sqlite::database& db, bool all, int64_t low, int64_t high,
                const std::shared_ptr<std::recursive_mutex>& lock, loaded_tracks& out) {
    // Without bounds when they cannot matter: they cost a comparison per tag row.
    auto tracks = db.prepare(all ? "SELECT id, path, size, mtime_ns, length FROM tracks ORDER BY id"
                                 : "SELECT id, path, size, mtime_ns, length FROM tracks "
                                   "WHERE id BETWEEN ? AND ? ORDER BY id");
    auto tags = db.prepare(all ? "SELECT track_id, field, value FROM track_tags "
                                 "ORDER BY track_id, field, value_index"
                               : "SELECT track_id, field, value FROM track_tags "
                                 "WHERE track_id BETWEEN ? AND ? "
                                 "ORDER BY track_id, field, value_index");
    if (!all) {
        tracks.bind(1, low).bind(2, high);
        tags.bind(1, low).bind(2, high);
    }
    track_columns& columns = *out.columns;
    bool tag_row = tags.step();
    int64_t tag_track = tag_row ? tags.column_int(0) : 0;
    while (tracks.step()) {
        const int64_t id = tracks.column_int(0);
        const size_t row = columns.add_track(static_cast<uint64_t>(tracks.column_int(2)),
                                             tracks.column_int(3), tracks.column_double(4));
        out.handles.push_back(
            track_handle::make(lock, id, tracks.column_text(1), out.columns, row));
        while (tag_row && tag_track < id) {
            tag_row = tags.step();
            tag_track = tag_row ? tags.column_int(0) : 0;
        }
        while (tag_row && tag_track == id) {
            columns.add(tags.column_text(1), tags.column_text(2));
            tag_row = tags.step();
            tag_track = tag_row ? tags.column_int(0) : 0;
        }
    }
}

// Reads the tracks with ids in [low, high] into a new piece, with room made for them at once.
void load_piece(sqlite::database& db, bool all, int64_t low, int64_t high,
                const std::shared_ptr<std::recursive_mutex>& lock, loaded_tracks& out) {
    // Ids are dense in practice; room not needed is given back at the end.
    constexpr int64_t most_expected = int64_t{1} << 22;
    const auto expected =
        static_cast<size_t>(std::clamp(high - low + 1, int64_t{0}, most_expected));
    out.columns->expect_rows(expected);
    out.handles.reserve(expected);
    load_range(db, all, low, high, lock, out);
    out.columns->shrink();
    if (out.handles.capacity() - out.handles.size() > out.handles.size() / 8)
        out.handles.shrink_to_fit();
}

// Below this many tracks one thread is fast enough.
constexpr int64_t parallel_from = 20000;

}  // namespace

std::vector<loaded_tracks> load_all_tracks(sqlite::database& db,
                                           const std::shared_ptr<std::recursive_mutex>& lock) {
    // The read transaction holds a shared lock: no writer can commit until every part is read,
    // so the helper connections see the same state as this one.
    bool own_transaction = !db.in_transaction();
    if (own_transaction) db.exec("BEGIN");
    struct end_read {
        sqlite::database& db;
        bool active;
        ~end_read() {
            if (active) sqlite3_exec(db.handle(), "COMMIT", nullptr, nullptr, nullptr);
        }
    } end{db, own_transaction};

    // No count(*): it would read every page of the table once more. Each bound by a query of
    // its own: together in one, they would be found by reading a whole index.
    auto range = db.prepare("SELECT (SELECT min(id) FROM tracks), (SELECT max(id) FROM tracks)");
    range.step();
    if (range.column_is_null(0)) return {};
    int64_t low = range.column_int(0), high = range.column_int(1);

    unsigned parts = std::clamp(usable_cores(), 1u, 8u);
    if (high - low < parallel_from || !own_transaction || parts == 1) {
        std::vector<loaded_tracks> out(1);
        load_piece(db, true, low, high, lock, out[0]);
        return out;
    }
    // Ids are dense in practice, so equal id ranges are about equal work.
    std::vector<loaded_tracks> pieces(parts);
    std::vector<std::exception_ptr> errors(parts);
    std::vector<std::thread> threads;
    int64_t step = (high - low) / parts + 1;
    for (unsigned i = 0; i < parts; ++i)
        threads.emplace_back([&, i] {
            try {
                sqlite::database reader(db.file(), sqlite::database::mode::read_only);
                int64_t from = low + step * i;
                load_piece(reader, false, from, std::min(high, from + step - 1), lock, pieces[i]);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        });
    for (auto& t : threads) t.join();
    for (auto& e : errors)
        if (e) std::rethrow_exception(e);
    return pieces;
}

loaded_tracks load_tracks(sqlite::database& db, const std::vector<int64_t>& ids,
                          const std::shared_ptr<std::recursive_mutex>& lock) {
    loaded_tracks out;
    for (int64_t id : ids) load_range(db, false, id, id, lock, out);
    return out;
}

std::vector<std::pair<std::string, file_facts>> tracks_under(sqlite::database& db,
                                                             std::string_view folder) {
    std::string low(folder);
    if (low.empty() || low.back() != '/') low += '/';
    // Every path that begins with "folder/" sorts in [folder/, folder0): '0' follows '/'.
    std::string high = low;
    high.back() = '0';
    auto s = db.prepare(
        "SELECT path, id, size, mtime_ns FROM tracks WHERE path >= ? AND path < ? ORDER BY path");
    s.bind(1, low).bind(2, high);
    std::vector<std::pair<std::string, file_facts>> out;
    while (s.step())
        out.emplace_back(std::string(s.column_text(0)),
                         file_facts{s.column_int(1), static_cast<uint64_t>(s.column_int(2)),
                                    s.column_int(3)});
    return out;
}

rows_insert::rows_insert(sqlite::database& db, std::string head, std::string row, size_t most)
    : db_(db), head_(std::move(head)), row_(std::move(row)), most_(most) {}

sqlite::statement& rows_insert::rows(size_t n) {
    while (by_rows_.size() < n) {
        std::string sql = head_ + " " + row_;
        for (size_t i = 0; i < by_rows_.size(); ++i) sql += ", " + row_;
        by_rows_.push_back(db_.prepare(sql));
    }
    return by_rows_[n - 1];
}

tags_writer::tags_writer(sqlite::database& db)
    : insert_(db, "INSERT INTO track_tags (track_id, field, value_index, value) VALUES",
              "(?, ?, ?, ?)", 64) {}

void tags_writer::add(int64_t track_id, const track_record& t) {
    for (size_t i = 0; i < t.tags.size(); ++i) {
        // A field's values are numbered in their order; tags are few, so counting is cheap.
        const std::string& field = t.tags[i].first;
        int64_t value_index = 0;
        for (size_t j = 0; j < i; ++j) value_index += t.tags[j].first == field ? 1 : 0;
        rows_.push_back({track_id, &field, value_index, &t.tags[i].second});
    }
}

void tags_writer::flush() {
    for (size_t from = 0; from < rows_.size(); from += insert_.most()) {
        const size_t n = std::min(insert_.most(), rows_.size() - from);
        sqlite::statement& insert = insert_.rows(n);
        for (size_t r = 0; r < n; ++r) {
            const row& x = rows_[from + r];
            const int p = 1 + 4 * static_cast<int>(r);
            insert.bind(p, x.track_id).bind_unowned(p + 1, *x.field).bind(p + 2, x.value_index);
            insert.bind_unowned(p + 3, *x.value);
        }
        insert.run();
    }
    rows_.clear();
}

track_writer::track_writer(sqlite::database& db)
    : db_(db),
      find_(db.prepare("SELECT id FROM tracks WHERE path = ?")),
      insert_(db.prepare("INSERT INTO tracks (path, size, mtime_ns, length) VALUES (?, ?, ?, ?) "
                         "ON CONFLICT (path) DO NOTHING")),
      update_(db.prepare("UPDATE tracks SET size = ?, mtime_ns = ?, length = ? WHERE id = ?")),
      clear_tags_(db.prepare("DELETE FROM track_tags WHERE track_id = ?")),
      remove_(db.prepare("DELETE FROM tracks WHERE path = ?")),
      tags_(db) {}

bool track_writer::put(const track_record& t, int64_t* track_id) {
    // The insert first: a new track (the usual case, and every one into an empty library) costs
    // one statement, no look-up.
    auto size = static_cast<int64_t>(t.size);
    insert_.bind_unowned(1, t.path).bind(2, size).bind(3, t.mtime_ns).bind(4, t.length).run();
    const bool added = db_.changes() == 1;
    int64_t id;
    if (added) {
        id = db_.last_insert_rowid();
    } else {
        find_.bind_unowned(1, t.path);
        find_.step();
        id = find_.column_int(0);
        find_.reset();
        update_.bind(1, size).bind(2, t.mtime_ns).bind(3, t.length).bind(4, id).run();
        clear_tags_.bind(1, id).run();
    }
    tags_.add(id, t);
    tags_.flush();
    if (track_id) *track_id = id;
    return added;
}

bool track_writer::remove(std::string_view path) {
    remove_.bind(1, path).run();
    return db_.changes() > 0;
}

namespace {

// The index's own statement, so it is built again exactly as the schema made it.
std::string path_index_sql(sqlite::database& db) {
    auto s = db.prepare(
        "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = 'tracks_by_path'");
    if (!s.step()) throw sqlite::error(SQLITE_CORRUPT, "the profile has no index of track paths");
    return std::string(s.column_text(0));
}

}  // namespace

// Tracks to a statement: a few hundred tag rows.
constexpr size_t tracks_per_write = 32;

new_tracks_writer::new_tracks_writer(sqlite::database& db)
    : db_(db),
      index_sql_(path_index_sql(db)),
      insert_(db, "INSERT INTO tracks (path, size, mtime_ns, length) VALUES", "(?, ?, ?, ?)",
              tracks_per_write),
      tags_(db) {
    db.exec("DROP INDEX tracks_by_path");
    pending_.reserve(tracks_per_write);
}

void new_tracks_writer::add(track_record t) {
    pending_.push_back(std::move(t));
    if (pending_.size() == tracks_per_write) write_pending();
}

void new_tracks_writer::write_pending() {
    if (pending_.empty()) return;
    sqlite::statement& insert = insert_.rows(pending_.size());
    for (size_t r = 0; r < pending_.size(); ++r) {
        const track_record& t = pending_[r];
        const int p = 1 + 4 * static_cast<int>(r);
        insert.bind_unowned(p, t.path).bind(p + 1, static_cast<int64_t>(t.size));
        insert.bind(p + 2, t.mtime_ns).bind(p + 3, t.length);
    }
    insert.run();
    // One statement's rows take ids that follow each other, up to the last one inserted.
    const int64_t first = db_.last_insert_rowid() - static_cast<int64_t>(pending_.size()) + 1;
    if (added_ == 0) first_id_ = first;
    for (size_t r = 0; r < pending_.size(); ++r)
        tags_.add(first + static_cast<int64_t>(r), pending_[r]);
    tags_.flush();
    added_ += pending_.size();
    pending_.clear();
}

std::optional<size_t> new_tracks_writer::first_repeated_path() {
    write_pending();
    // Sorts every path once; only a failed import asks.
    auto s = db_.prepare(
        "SELECT id FROM (SELECT id, row_number() OVER (PARTITION BY path ORDER BY id) AS n "
        "FROM tracks) WHERE n = 2 ORDER BY id LIMIT 1");
    if (!s.step()) return std::nullopt;
    return static_cast<size_t>(s.column_int(0) - first_id_);
}

std::optional<size_t> new_tracks_writer::finish() {
    write_pending();
    try {
        db_.exec(index_sql_);
        return std::nullopt;
    } catch (const sqlite::error& e) {
        if ((e.code() & 0xff) != SQLITE_CONSTRAINT) throw;
        if (auto at = first_repeated_path()) return at;
        throw;
    }
}

}  // namespace host
