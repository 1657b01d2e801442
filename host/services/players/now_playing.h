// The selection "what the player plays now" as a library track.
#pragma once

#include <string>

#include "sdk/services/metadb.h"

namespace host {

class media_library;
class profile;

// The library track of MPD's current song: by its path under the music root the profile
// knows, else by its artist and title. Null with one line of reason in `error` (MPD cannot be
// reached, plays nothing, or the song is not in the library).
metadb_handle_ptr mpd_now_playing_track(profile& prof, const media_library& library,
                                        std::string& error);

}  // namespace host
