// The Windows host's playlists, in memory and in one file of the profile. Every change writes the
// whole file anew and replaces the old one atomically (MoveFileExW), one write per change; the
// memory changes only after the write succeeded, so a failed change leaves both as they were.
// Indexes follow the shared playlist rules (host/common/playlists/playlist_rules.h).
#pragma once

#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/service_registry.h"
#include "manifest_library.h"
#include "sdk/services/metadb.h"

namespace winhost {

class playlist_file {
public:
    // Reads the file when it exists; items whose track is not in the library are left out.
    // Throws std::runtime_error for a file that cannot be read or is not ours.
    playlist_file(std::wstring path, const manifest_library& library);

    size_t count() const;
    size_t active() const;
    std::string name(size_t index) const;
    size_t find(std::string_view name) const;
    metadb_handle_list items(size_t index) const;
    bool is_selected(size_t index, size_t item) const;

    // Each throws std::out_of_range for a bad index, std::invalid_argument for a handle that is
    // not a library track, std::runtime_error when the file cannot be written.
    void set_active(size_t index);
    size_t create(std::string_view name, size_t position);
    void remove(size_t index);
    void clear(size_t index);
    void add_items(size_t index, std::span<metadb_handle* const> items, bool selected);

    // Called after every change that was stored (on the thread that made it).
    void on_change(std::function<void()> listener) { listener_ = std::move(listener); }

    // Offers playlist_manager; a refused change is told through `report`.
    void install(host::service_registry& services, std::function<void(const std::string&)> report);

private:
    struct entry {
        metadb_handle_ptr handle;
        bool selected;
    };
    struct playlist {
        std::string name;
        std::vector<entry> items;
    };
    // Writes `lists` and `active`, then makes them the state.
    void commit(std::vector<playlist> lists, size_t active);
    const playlist& at(size_t index) const;

    const std::wstring path_;
    const manifest_library& library_;
    mutable std::mutex mutex_;
    std::vector<playlist> lists_;
    size_t active_;
    std::function<void()> listener_;
};

}  // namespace winhost
