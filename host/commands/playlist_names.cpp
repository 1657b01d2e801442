/*
 * Builds the error text for an unmatched playlist name and asks nearest_names for close names from
 * the store, at most three.
 */
#include "host/commands/playlist_names.h"

#include <vector>

#include "host/commands/nearest_paths.h"
#include "host/services/playlists/playlist_store.h"

namespace host {

namespace {
constexpr size_t suggestions = 3;
}  // namespace

std::string no_playlist_named(const playlist_store* lists, const std::string& name) {
    std::string message = "no playlist is named '" + name + "'";
    if (!lists) return message;
    std::vector<std::string> names;
    for (size_t i = 0; i < lists->count(); ++i) names.push_back(lists->name(i));
    const auto near = nearest_names(names, name, suggestions);
    // Two near names A and B add: ; the nearest: "A", "B". With none the message stays as it was.
    for (size_t i = 0; i < near.size(); ++i)
        message += (i == 0 ? "; the nearest: \"" : ", \"") + near[i] + "\"";
    return message;
}

}  // namespace host
