// The playlists, kept in the profile and mirrored in memory. Every change is one transaction,
// and the memory is changed only after it committed: a failed change leaves both as they were.
// Indexes are positions in the playlist order; methods throw std::out_of_range for a bad index
// and profile_error when the database refuses the change. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/playlists/playlist_rules.h"
#include "sdk/services/metadb.h"

namespace host {

class profile;
class media_library;

// One playlist as it is at a moment, by its id (which is never given to another playlist).
struct playlist_snapshot {
    int64_t id = 0;
    std::string name;
    metadb_handle_list items;
};

class playlist_store {
public:
    static constexpr size_t none = no_playlist;

    // Reads the playlists; items whose track is no longer in the library are left out.
    playlist_store(profile& prof, media_library& library);
    // Reads them again (after the library changed). Throws sqlite::error.
    void reload();

    size_t count() const;
    size_t active() const;  // none when no playlist is active
    void set_active(size_t index);
    std::string name(size_t index) const;
    // The first playlist whose name equals `name` apart from letter case, or none.
    size_t find(std::string_view name) const;
    // At `position` (none or past the end: at the end); returns its index.
    size_t create(std::string_view name, size_t position);
    void remove(size_t index);
    void rename(size_t index, std::string_view name);
    void clear(size_t index);
    // Appends all or nothing, except handles whose track has left the library since they were
    // given out: those are left out, and their number returned. Throws std::invalid_argument
    // for a handle that never was a track of the library.
    size_t add_items(size_t index, std::span<metadb_handle* const> items, bool selected);
    size_t item_count(size_t index) const;
    metadb_handle_list items(size_t index) const;
    // The items as stored (track id, selected), without reading the library.
    struct stored_item {
        int64_t track;
        bool selected;
    };
    std::vector<stored_item> stored_items(size_t index) const;
    bool is_selected(size_t index, size_t item) const;

    std::vector<int64_t> ids() const;  // in playlist order
    // Null when no playlist has that id (any more).
    std::optional<playlist_snapshot> snapshot(int64_t id) const;
    // Called with the playlist's id after each committed change of its name or items, its
    // creation or removal; the store's lock is held, so it must not call the store.
    void set_change_observer(std::function<void(int64_t id)> observer);

private:
    struct entry {
        int64_t track;
        metadb_handle_ptr handle;  // null until the handles are resolved
        bool selected;
    };
    struct playlist {
        int64_t id;
        std::string name;
        std::vector<entry> items;
    };
    const playlist& at(size_t index) const;
    void load();
    // Gives every item its handle, leaving out items whose track is not in the library; the
    // library is read then (a command that only lists the playlists never reads it). The
    // caller holds the lock.
    void resolve_handles() const;

    profile& prof_;
    media_library& library_;
    mutable std::mutex mutex_;
    std::function<void(int64_t)> changed_;
    mutable std::vector<playlist> lists_;
    mutable bool resolved_ = false;
    size_t active_ = none;
};

}  // namespace host
