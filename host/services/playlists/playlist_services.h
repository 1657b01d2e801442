// The playlist_manager service over the profile's playlists.
#pragma once

namespace host {

struct host_context;
class playlist_store;

// Loads the playlists and offers playlist_manager. Call it from install_host_services after
// install_library (items are library tracks). Throws sqlite::error when they cannot be read.
void install_playlists(host_context& ctx);

// The store that install_playlists set up, or null when it was not installed.
playlist_store* playlists_of(host_context& ctx);

}  // namespace host
