// MPD as the player: the song it plays now, and its queue.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace host {

class mpd_client;

struct mpd_current {
    std::string uri;   // as MPD names it
    std::string path;  // the music root joined with the URI
    std::string artist, title;
};

// The current song (playing or paused); nullopt when MPD has none. Throws mpd_error.
std::optional<mpd_current> mpd_current_song(mpd_client& mpd, const std::string& music_root);

// Appends the tracks (library paths) to MPD's queue as one command list. Tracks outside the
// music root or not in MPD's database are left out (MPD would refuse the whole list); returns
// how many. Throws mpd_error.
size_t append_to_mpd_queue(mpd_client& mpd, const std::vector<std::string>& paths,
                           const std::string& music_root);

}  // namespace host
