// A place outside the profile that holds a copy of every playlist: a folder of playlist files, a
// player's stored playlists. Which sinks a profile has is its configuration (players/).
#pragma once

#include <cstdint>
#include <string>

#include "host/services/playlists/playlist_store.h"

namespace host {

class playlist_sink {
public:
    virtual ~playlist_sink() = default;
    // The key of its copies in the profile: "folder", "mpd".
    virtual std::string kind() const = 0;
    // For messages: "the folder '/srv/playlists'", "MPD at localhost:6600".
    virtual std::string where() const = 0;
    // Writes the playlist's copy whole, replacing the one it wrote before. Throws
    // std::runtime_error; the old copy is then as it was.
    virtual void put(const playlist_snapshot& list) = 0;
    // Removes the copy this sink wrote of a playlist that is gone; nothing when there is none.
    // Throws std::runtime_error.
    virtual void drop(int64_t playlist_id) = 0;
};

}  // namespace host
