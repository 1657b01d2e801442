// The library in memory: one handle object per track, read from the profile when it is first
// used (a command that needs no track never reads one) and again after a scan or import. The
// tracks' information is in a few track_columns stores, one per piece read; each handle holds
// its location and the row it reads. A handle stays the same object for as long as its track
// exists, so the module may compare handles by pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/sqlite/database.h"
#include "sdk/services/metadb.h"

namespace host {

class track_handle;

class media_library {
public:
    media_library();
    ~media_library();
    media_library(const media_library&) = delete;
    media_library& operator=(const media_library&) = delete;

    // The database read by the first call below that needs the tracks (it must outlive the
    // library). Those calls throw sqlite::error when that read fails; the next one tries again.
    void load_on_first_use(sqlite::database& db);
    // Reads every track from the database. Tracks still present keep their handle object; their
    // information is replaced. Throws sqlite::error (the library is then unchanged).
    void reload(sqlite::database& db);
    bool loaded() const;
    // After the database changed: reload when the tracks were read already; otherwise their
    // first use reads them as they are then.
    void refresh(sqlite::database& db);

    // The metadb lock: guards every handle's information. Recursive, so a holder may call the
    // handles' own accessors.
    std::recursive_mutex& mutex() { return *mutex_; }

    // All tracks, in the order they entered the library.
    metadb_handle_list all() const;
    size_t size() const;

    // By file path ("/music/a.flac") or location ("file:///music/a.flac"); null when absent.
    metadb_handle_ptr find_by_path(std::string_view path_or_location) const;
    // The first track whose artist and title equal these apart from letter case; null if none.
    metadb_handle_ptr find_by_artist_title(std::string_view artist, std::string_view title) const;
    // "ARTIST - TITLE": each " - " in the text is tried as the separator, from the left.
    metadb_handle_ptr find_by_artist_dash_title(std::string_view text) const;

    // Track ids of the profile database, for playlists.
    metadb_handle_ptr handle_of(int64_t track_id) const;
    // Null when the handle is not a track of this library (or no longer is).
    std::optional<int64_t> id_of(const metadb_handle* handle) const;
    // A handle this library gave out whose track has gone since (removed by a scan, maybe of
    // another process).
    bool is_gone(const metadb_handle* handle) const;

private:
    track_handle* find_id(int64_t id) const;
    // Reads the tracks if they were not read yet. The caller holds the lock.
    void ensure_loaded() const;

    sqlite::database* source_ = nullptr;
    mutable bool loaded_ = false;

    std::shared_ptr<std::recursive_mutex> mutex_;
    std::vector<service_ptr_t<track_handle>> order_;  // by track id, ascending
    // Views of the handles' paths, made on the first look-up by path after a load (most
    // commands never look one up).
    mutable std::unordered_map<std::string_view, track_handle*> by_path_;
};

}  // namespace host
