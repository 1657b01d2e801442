/*
 * Collects the ids of changed playlists through the store's observer and later brings their copies
 * in the sinks up to date. Only ids are queued; put_or_drop asks the store for the playlist's
 * state at that time and writes or removes the copy accordingly. The observer runs with the
 * store's lock held and then takes mutex_, so code here must not call the store while holding
 * mutex_. The free functions at the end keep the table of copies that put_all uses to find
 * leftovers.
 */
#include "host/services/playlists/playlist_sync.h"

#include <algorithm>
#include <exception>

#include "host/app/terminal_output.h"
#include "host/profile/profile.h"
#include "host/services/playlists/playlist_store.h"
#include "host/sqlite/statement.h"

namespace host {

playlist_sync::playlist_sync(profile& prof, playlist_store& store) : prof_(prof), store_(store) {
    store_.set_change_observer([this](int64_t id) {
        std::lock_guard guard(mutex_);
        // A set, so ten changes to one playlist before a flush lead to one write per sink.
        pending_.insert(id);
        if (std::find(changed_.begin(), changed_.end(), id) == changed_.end())
            changed_.push_back(id);
    });
}

// The observer captures `this`, so it is detached before the members go away; the store must
// therefore outlive this object.
playlist_sync::~playlist_sync() { store_.set_change_observer(nullptr); }

void playlist_sync::add_sink(std::unique_ptr<playlist_sink> sink) {
    sinks_.push_back(std::move(sink));
}

bool playlist_sync::put_or_drop(playlist_sink& sink, int64_t id) {
    try {
        // No snapshot means the playlist is gone. An exception from the store is caught and
        // counted like one from the sink.
        if (auto list = store_.snapshot(id))
            sink.put(*list);
        else
            sink.drop(id);
        return true;
    } catch (const std::exception& e) {
        host_message("mixdrift-host: the copy in " + sink.where() + " is not up to date: " +
                     e.what());
        ++failures_;
        return false;
    }
}

std::vector<int64_t> playlist_sync::flush() {
    std::set<int64_t> ids;
    {
        // The block ends before snapshot takes the store's lock. Holding mutex_ longer would take
        // the two locks in the opposite order to the observer and could deadlock.
        std::lock_guard guard(mutex_);
        ids.swap(pending_);
    }
    for (auto& sink : sinks_)
        for (int64_t id : ids) put_or_drop(*sink, id);
    return {ids.begin(), ids.end()};
}

size_t playlist_sync::put_all(playlist_sink& sink) {
    // failures_ is a running total, so the difference is this call's share: 3 before and 5 after
    // returns 2.
    const size_t before = failures_;
    std::vector<int64_t> ids = store_.ids();
    for (int64_t id : ids) put_or_drop(sink, id);
    try {
        // The rows are read into a vector first, so no query is still open while the sink removes
        // copies.
        for (const auto& copy : recorded_copies(prof_, sink.kind()))
            if (std::find(ids.begin(), ids.end(), copy.playlist_id) == ids.end())
                put_or_drop(sink, copy.playlist_id);
    } catch (const std::exception& e) {
        host_message(std::string("mixdrift-host: cannot read the list of copies: ") + e.what());
        // An unreadable list counts as one failure, however many copies it held.
        ++failures_;
    }
    return failures_ - before;
}

std::vector<int64_t> playlist_sync::changed_since_start() const {
    std::lock_guard guard(mutex_);
    return changed_;
}

std::vector<playlist_copy> recorded_copies(profile& prof, const std::string& sink) {
    auto s = prof.db().prepare(
        "SELECT playlist_id, name FROM playlist_copies WHERE sink = ? ORDER BY playlist_id");
    s.bind(1, sink);
    std::vector<playlist_copy> out;
    while (s.step()) out.push_back({s.column_int(0), std::string(s.column_text(1))});
    return out;
}

void record_copy(profile& prof, const std::string& sink, const playlist_copy& copy) {
    prof.write([&](sqlite::database& db) {
        db.prepare("INSERT OR REPLACE INTO playlist_copies (sink, playlist_id, name) "
                   "VALUES (?, ?, ?)")
            .bind(1, sink)
            .bind(2, copy.playlist_id)
            .bind(3, copy.name)
            .run();
    });
}

void forget_copy(profile& prof, const std::string& sink, int64_t playlist_id) {
    prof.write([&](sqlite::database& db) {
        // Deleting a row that does not exist is no error, so this may be called twice.
        db.prepare("DELETE FROM playlist_copies WHERE sink = ? AND playlist_id = ?")
            .bind(1, sink)
            .bind(2, playlist_id)
            .run();
    });
}

}  // namespace host
