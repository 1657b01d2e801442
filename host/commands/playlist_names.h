// The message for a playlist name that names no playlist, with the nearest real names (which
// carry their own quotes: 'alice' Top Tracks).
#pragma once

#include <string>

namespace host {

class playlist_store;

std::string no_playlist_named(const playlist_store* lists, const std::string& name);

}  // namespace host
