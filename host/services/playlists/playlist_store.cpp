/*
 * Reads the playlist tables into lists_ and carries out changes by running SQL inside prof_.write
 * and then repeating the step on lists_ and active_. Anything that can throw, such as index
 * checks, library lookups and reserving space, is placed before the commit where possible, so the
 * two sides stay equal. Items may be loaded with null handles; methods that hand out or test items
 * call resolve_handles first, which can shorten the lists. The public methods hold mutex_ while
 * they use these fields, and load, at and resolve_handles rely on that. The observer in changed_
 * is called last, still under the lock.
 */
#include "host/services/playlists/playlist_store.h"

#include <stdexcept>
#include <unordered_map>

#include "host/common/playlists/playlist_rules.h"
#include "host/profile/profile.h"
#include "host/services/library/media_library.h"
#include "host/sqlite/statement.h"

namespace host {

namespace {

constexpr const char* active_key = "active_playlist";

// Playlist positions in the database follow the order in memory.
void write_positions(sqlite::database& db, const std::vector<int64_t>& ids) {
    // Renumbers from 0 without gaps: ids {7, 3, 9} get positions 0, 1 and 2. It opens no
    // transaction of its own, so call it inside prof_.write; otherwise a failure halfway would
    // leave a mixed order.
    auto s = db.prepare("UPDATE playlists SET position = ? WHERE id = ?");
    for (size_t i = 0; i < ids.size(); ++i) s.bind(1, static_cast<int64_t>(i)).bind(2, ids[i]).run();
}

void write_active(sqlite::database& db, int64_t id) {
    // The playlist's id is stored, not its index, so inserting or removing other playlists does
    // not make this row point at the wrong one.
    db.prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)")
        .bind(1, std::string_view(active_key))
        .bind(2, id)
        .run();
}

void clear_active(sqlite::database& db) {
    // A missing row is how "no playlist is active" is stored; load then leaves active_ at none.
    db.prepare("DELETE FROM meta WHERE key = ?").bind(1, std::string_view(active_key)).run();
}

}  // namespace

playlist_store::playlist_store(profile& prof, media_library& library)
    : prof_(prof), library_(library) {
    load();
}

void playlist_store::reload() {
    std::lock_guard guard(mutex_);
    load();
}

// The rows are gathered in locals and moved into lists_ after the last query, so a query that
// throws leaves the previous lists in place.
void playlist_store::load() {
    auto& db = prof_.db();
    std::vector<playlist> lists;
    std::unordered_map<int64_t, size_t> index_of;
    // The id breaks ties, so playlists with equal positions still load in a fixed order.
    auto s = db.prepare("SELECT id, name FROM playlists ORDER BY position, id");
    while (s.step()) {
        index_of.emplace(s.column_int(0), lists.size());
        lists.push_back({s.column_int(0), std::string(s.column_text(1)), {}});
    }
    // Sorting by position within a playlist lets the loop below simply append.
    auto items = db.prepare(
        "SELECT playlist_id, track_id, selected FROM playlist_items ORDER BY playlist_id, position");
    while (items.step()) {
        auto list = index_of.find(items.column_int(0));
        if (list != index_of.end())
            lists[list->second].items.push_back(
                {items.column_int(1), nullptr, items.column_int(2) != 0});
    }
    size_t active = none;
    auto a = db.prepare("SELECT value FROM meta WHERE key = ?");
    a.bind(1, std::string_view(active_key));
    if (a.step()) {
        // An id that matches no loaded playlist is ignored, and none is active.
        auto it = index_of.find(a.column_int(0));
        if (it != index_of.end()) active = it->second;
    }
    lists_ = std::move(lists);
    // The new entries have null handles, so the flag must be reset before resolve_handles, which
    // would otherwise return at once.
    resolved_ = false;
    if (library_.loaded()) resolve_handles();
    active_ = active;
}

// Const because reading methods trigger it; it changes the mutable lists_ and resolved_. Dropped
// items leave memory only: their rows stay in playlist_items, and the items after them move up.
// With tracks A, B, C and B gone, C becomes item 1 while its stored position is still 2.
void playlist_store::resolve_handles() const {
    if (resolved_) return;
    for (auto& list : lists_) {
        std::vector<entry> kept;
        kept.reserve(list.items.size());
        for (auto& item : list.items) {
            // Entries that already carry a handle, such as those from add_items, are kept without
            // asking the library.
            if (!item.handle) item.handle = library_.handle_of(item.track);
            if (item.handle) kept.push_back(std::move(item));
        }
        list.items = std::move(kept);
    }
    resolved_ = true;
}

const playlist_store::playlist& playlist_store::at(size_t index) const {
    if (index >= lists_.size()) throw std::out_of_range("no playlist at that index");
    return lists_[index];
}

size_t playlist_store::count() const {
    std::lock_guard guard(mutex_);
    return lists_.size();
}

size_t playlist_store::active() const {
    std::lock_guard guard(mutex_);
    return active_;
}

void playlist_store::set_active(size_t index) {
    std::lock_guard guard(mutex_);
    // The index is checked before the shortcut below, so a bad index throws in either case.
    int64_t id = at(index).id;
    if (active_ == index) return;
    prof_.write([&](sqlite::database& db) { write_active(db, id); });
    active_ = index;
}

std::string playlist_store::name(size_t index) const {
    std::lock_guard guard(mutex_);
    return at(index).name;
}

size_t playlist_store::find(std::string_view name) const {
    // The search key is built once, before the lock is taken, and reused for each name.
    const playlist_name_key key(name);
    std::lock_guard guard(mutex_);
    for (size_t i = 0; i < lists_.size(); ++i)
        if (key.matches(lists_[i].name)) return i;
    return none;
}

// The new id is known only after the INSERT, so the order is completed inside the transaction.
// With ids {4, 8}, position 1 and new id 9, the list becomes {4, 9, 8} and is renumbered 0, 1, 2.
size_t playlist_store::create(std::string_view name, size_t position) {
    std::lock_guard guard(mutex_);
    position = insert_position(position, lists_.size());
    std::vector<int64_t> ids;
    for (const auto& l : lists_) ids.push_back(l.id);
    int64_t id = 0;
    prof_.write([&](sqlite::database& db) {
        // This position is provisional: the playlist now at that index has the same number until
        // write_positions runs.
        db.prepare("INSERT INTO playlists (position, name) VALUES (?, ?)")
            .bind(1, static_cast<int64_t>(position))
            .bind(2, name)
            .run();
        id = db.last_insert_rowid();
        ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(position), id);
        write_positions(db, ids);
    });
    lists_.insert(lists_.begin() + static_cast<std::ptrdiff_t>(position),
                  playlist{id, std::string(name), {}});
    // active_ is an index and must follow the shift: with 2 active, an insert at 0 moves that
    // playlist to 3. The stored id needs no update.
    active_ = active_after_insert(active_, position);
    if (changed_) changed_(id);
    return position;
}

void playlist_store::remove(size_t index) {
    std::lock_guard guard(mutex_);
    int64_t id = at(index).id;
    // The remaining ids in their order; renumbering them closes the gap the removed playlist
    // leaves.
    std::vector<int64_t> ids;
    for (const auto& l : lists_)
        if (l.id != id) ids.push_back(l.id);
    prof_.write([&](sqlite::database& db) {
        db.prepare("DELETE FROM playlists WHERE id = ?").bind(1, id).run();  // items cascade
        write_positions(db, ids);
        // active_ still has its value from before the removal here, so it can be compared with
        // index directly. Clearing the row in the same transaction keeps it from naming a deleted
        // playlist.
        if (active_ == index) clear_active(db);
    });
    lists_.erase(lists_.begin() + static_cast<std::ptrdiff_t>(index));
    active_ = active_after_remove(active_, index);
    if (changed_) changed_(id);
}

void playlist_store::rename(size_t index, std::string_view name) {
    std::lock_guard guard(mutex_);
    int64_t id = at(index).id;
    std::string renamed(name);  // before the commit: nothing can fail after it
    prof_.write([&](sqlite::database& db) {
        db.prepare("UPDATE playlists SET name = ? WHERE id = ?").bind(1, name).bind(2, id).run();
    });
    lists_[index].name.swap(renamed);
    if (changed_) changed_(id);
}

void playlist_store::clear(size_t index) {
    std::lock_guard guard(mutex_);
    int64_t id = at(index).id;
    prof_.write([&](sqlite::database& db) {
        // Deletes by playlist id, so rows of items that resolve_handles dropped from memory go as
        // well.
        db.prepare("DELETE FROM playlist_items WHERE playlist_id = ?").bind(1, id).run();
    });
    lists_[index].items.clear();
    if (changed_) changed_(id);
}

size_t playlist_store::add_items(size_t index, std::span<metadb_handle* const> handles,
                                 bool selected) {
    std::lock_guard guard(mutex_);
    resolve_handles();
    int64_t id = at(index).id;
    std::vector<int64_t> track_ids;
    std::vector<metadb_handle*> kept;
    track_ids.reserve(handles.size());
    kept.reserve(handles.size());
    // All handles are sorted out before the transaction starts, so one foreign handle rejects the
    // whole call with nothing written. track_ids and kept grow together and stay parallel, which
    // the loop after the commit depends on.
    for (metadb_handle* h : handles) {
        auto track = library_.id_of(h);
        if (!track && library_.is_gone(h)) continue;
        if (!track) throw std::invalid_argument("an item is not a track of the library");
        track_ids.push_back(*track);
        kept.push_back(h);
    }
    auto& items = lists_[index].items;
    items.reserve(items.size() + kept.size());  // nothing can fail after the commit
    prof_.write([&](sqlite::database& db) {
        // After the last stored position: removed tracks may have left gaps.
        auto next = db.prepare(
            "SELECT coalesce(max(position) + 1, 0) FROM playlist_items WHERE playlist_id = ?");
        next.bind(1, id);
        // With stored positions 0, 1 and 4 the next is 5; using the item count, 3, would place the
        // new item before the one at 4 on the next load. An empty playlist starts at 0.
        int64_t position = next.step() ? next.column_int(0) : 0;
        auto insert = db.prepare(
            "INSERT INTO playlist_items (playlist_id, position, track_id, selected) "
            "VALUES (?, ?, ?, ?)");
        for (int64_t track : track_ids)
            insert.bind(1, id).bind(2, position++).bind(3, track).bind(4, int64_t{selected}).run();
    });
    for (size_t i = 0; i < kept.size(); ++i)
        items.push_back({track_ids[i], metadb_handle_ptr(kept[i]), selected});
    if (changed_) changed_(id);
    // Five handles of which two are gone give 5 - 3 = 2.
    return handles.size() - kept.size();
}

size_t playlist_store::item_count(size_t index) const {
    std::lock_guard guard(mutex_);
    return at(index).items.size();
}

metadb_handle_list playlist_store::items(size_t index) const {
    std::lock_guard guard(mutex_);
    // Resolving first means no null handle reaches the caller.
    resolve_handles();
    metadb_handle_list out;
    for (const auto& i : at(index).items) out.push_back(i.handle);
    return out;
}

std::vector<playlist_store::stored_item> playlist_store::stored_items(size_t index) const {
    std::lock_guard guard(mutex_);
    std::vector<stored_item> out;
    for (const auto& i : at(index).items) out.push_back({i.track, i.selected});
    return out;
}

bool playlist_store::is_selected(size_t index, size_t item) const {
    std::lock_guard guard(mutex_);
    // `item` counts in the resolved list. Resolving may drop entries and shift later ones, so it
    // has to come before the range check.
    resolve_handles();
    const auto& items = at(index).items;
    if (item >= items.size()) throw std::out_of_range("no item at that index");
    return items[item].selected;
}

std::vector<int64_t> playlist_store::ids() const {
    std::lock_guard guard(mutex_);
    std::vector<int64_t> out;
    for (const auto& l : lists_) out.push_back(l.id);
    return out;
}

// Looks up by id because an index may shift between two calls. The empty result is what tells
// playlist_sync that a playlist was removed and its copy should be dropped.
std::optional<playlist_snapshot> playlist_store::snapshot(int64_t id) const {
    std::lock_guard guard(mutex_);
    resolve_handles();
    for (const auto& l : lists_) {
        if (l.id != id) continue;
        playlist_snapshot out{l.id, l.name, {}};
        for (const auto& i : l.items) out.items.push_back(i.handle);
        return out;
    }
    return std::nullopt;
}

void playlist_store::set_change_observer(std::function<void(int64_t id)> observer) {
    // Taking the lock means that once this returns, the previous observer is not running and will
    // not be called again. A null function switches reporting off, since callers test changed_
    // first.
    std::lock_guard guard(mutex_);
    changed_ = std::move(observer);
}

}  // namespace host
