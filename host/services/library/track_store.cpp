#include "host/services/library/track_store.h"

#include <unordered_map>

namespace host {

void load_all_tracks(sqlite::database& db, const std::function<void(stored_track&&)>& each) {
    // Two ordered scans merged by track id: much faster than a query per track.
    auto tracks = db.prepare("SELECT id, path, size, mtime_ns, length FROM tracks ORDER BY id");
    auto tags = db.prepare(
        "SELECT track_id, field, value FROM track_tags ORDER BY track_id, field, value_index");
    bool tag_row = tags.step();
    while (tracks.step()) {
        stored_track t;
        t.id = tracks.column_int(0);
        t.record.path = tracks.column_text(1);
        t.record.size = static_cast<uint64_t>(tracks.column_int(2));
        t.record.mtime_ns = tracks.column_int(3);
        t.record.length = tracks.column_double(4);
        while (tag_row && tags.column_int(0) < t.id) tag_row = tags.step();
        for (; tag_row && tags.column_int(0) == t.id; tag_row = tags.step())
            t.record.tags.emplace_back(tags.column_text(1), tags.column_text(2));
        each(std::move(t));
    }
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

track_writer::track_writer(sqlite::database& db)
    : db_(db),
      find_(db.prepare("SELECT id FROM tracks WHERE path = ?")),
      insert_(db.prepare("INSERT INTO tracks (path, size, mtime_ns, length) VALUES (?, ?, ?, ?)")),
      update_(db.prepare("UPDATE tracks SET size = ?, mtime_ns = ?, length = ? WHERE id = ?")),
      clear_tags_(db.prepare("DELETE FROM track_tags WHERE track_id = ?")),
      add_tag_(db.prepare(
          "INSERT INTO track_tags (track_id, field, value_index, value) VALUES (?, ?, ?, ?)")),
      remove_(db.prepare("DELETE FROM tracks WHERE path = ?")) {}

bool track_writer::put(const track_record& t) {
    find_.bind(1, t.path);
    bool exists = find_.step();
    int64_t id = exists ? find_.column_int(0) : 0;
    find_.reset();
    auto size = static_cast<int64_t>(t.size);
    if (exists) {
        update_.bind(1, size).bind(2, t.mtime_ns).bind(3, t.length).bind(4, id).run();
        clear_tags_.bind(1, id).run();
    } else {
        insert_.bind(1, t.path).bind(2, size).bind(3, t.mtime_ns).bind(4, t.length).run();
        id = db_.last_insert_rowid();
    }
    std::unordered_map<std::string_view, int64_t> next_index;
    for (const auto& [field, value] : t.tags)
        add_tag_.bind(1, id).bind(2, field).bind(3, next_index[field]++).bind(4, value).run();
    return !exists;
}

bool track_writer::remove(std::string_view path) {
    remove_.bind(1, path).run();
    return db_.changes() > 0;
}

}  // namespace host
