// The playlist_manager service over the profile's playlists.
#pragma once

#include <functional>

namespace host {

struct host_context;
class playlist_store;
class playlist_sync;

// Loads the playlists and offers playlist_manager. Call it from install_host_services after
// install_library (items are library tracks). Throws sqlite::error when they cannot be read.
void install_playlists(host_context& ctx);

// The store that install_playlists set up, or null when it was not installed.
playlist_store* playlists_of(host_context& ctx);
// Its sync of copies in players; null when the playlists were not installed.
playlist_sync* playlist_sync_of(host_context& ctx);

// Main thread: runs `changes` so that every playlist change it makes is committed in one
// transaction, which first takes the profile's write lock and reads what other processes
// changed meanwhile; a crash leaves the playlists as they were or as `changes` left them. False
// (with a line saying why) when the lock cannot be had (then `changes` is not run), or a change
// or the commit failed (then nothing of it is kept). The copies in players follow after it.
bool as_one_playlist_change(host_context& ctx, const std::function<void()>& changes);

}  // namespace host
