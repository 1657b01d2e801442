// The profile's players as sinks of the playlists' copies.
#pragma once

#include <memory>
#include <vector>

#include "host/services/players/player_config.h"
#include "host/services/playlists/playlist_sink.h"

namespace host {

struct host_context;
class media_library;
class profile;

// A sink for each player `config` names.
std::vector<std::unique_ptr<playlist_sink>> configured_sinks(profile& prof, media_library& library,
                                                             const player_config& config);

// Adds a sink to the playlists' sync for each player the profile's configuration names. Call it
// after install_playlists.
void install_player_sinks(host_context& ctx);

}  // namespace host
