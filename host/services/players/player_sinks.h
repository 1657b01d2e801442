// The profile's players as sinks of the playlists' copies.
#pragma once

namespace host {

struct host_context;

// Adds a sink to the playlists' sync for each player the profile's configuration names. Call it
// after install_playlists.
void install_player_sinks(host_context& ctx);

}  // namespace host
