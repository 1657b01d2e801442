// The tracks a command line names: `--select` words of the context command.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "sdk/services/metadb.h"

namespace host {

class media_library;
class playlist_store;

// One --select word, read without looking anything up.
struct selection_word {
    enum class kind { path, artist_title, playlist_item, now_playing } type = kind::path;
    std::string text;      // the path, or the whole "ARTIST - TITLE"
    std::string artist;    // artist_title: before the first " - "
    std::string title;     // artist_title: after it
    std::string playlist;  // playlist_item: NAME of "playlist:NAME:POS"
    size_t position = 0;   // playlist_item: POS, from 1
};

// "mpd:current" is the song MPD plays now (resolved by the player, not here);
// "playlist:NAME:POS" (NAME may hold ':'; POS is after the last one) is a playlist item; a word
// with " - " is an artist and a title as well as a path (a file may be named so); anything else
// is a path. nullopt with the reason in error for a malformed playlist word.
std::optional<selection_word> parse_selection_word(const std::string& word, std::string& error);

// The library track the word names: the track at that path (absolute, a "file://" location, or
// relative to the working folder), else the first track whose artist and title are equal apart
// from letter case, else the playlist's item. Null with the reason in error when none.
metadb_handle_ptr resolve_selection_word(const selection_word& word, const media_library& library,
                                         const playlist_store* playlists, std::string& error);

}  // namespace host
