/*
 * Turns one word of a command line into a library track in two steps. parse_selection_word sorts
 * the word by its form alone and needs no services; resolve_selection_word then looks the result
 * up in the library or the playlists. Both report failure through the error text, with an empty
 * result. The song MPD is playing is recognised in the first step but refused in the second, so a
 * caller has to handle that kind before resolving.
 */
#include "host/commands/track_selection.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "host/commands/playlist_names.h"
#include "host/services/library/media_library.h"
#include "host/services/playlists/playlist_store.h"

namespace host {

namespace {

constexpr std::string_view playlist_prefix = "playlist:";
constexpr std::string_view now_playing_word = "mpd:current";
constexpr std::string_view artist_title_separator = " - ";

// std::from_chars skips no blanks and takes no sign for an unsigned type, and it reports overflow
// in ec. The end check rejects trailing text, so "12" gives 12 while "12x", "+3", "" and "0" give
// nothing.
std::optional<size_t> positive_number(std::string_view text) {
    size_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
    return value;
}

}  // namespace

// The forms are tried from the most specific to the loosest, so a word starting with "playlist:"
// is never read as an artist and title, even if it holds " - ".
std::optional<selection_word> parse_selection_word(const std::string& word, std::string& error) {
    selection_word w;
    w.text = word;
    if (word == now_playing_word) {
        w.type = selection_word::kind::now_playing;
        return w;
    }
    if (word.rfind(playlist_prefix, 0) == 0) {
        std::string_view rest = std::string_view(word).substr(playlist_prefix.size());
        // The last colon splits the name from the position: "playlist:a:b:3" leaves "a:b:3", which
        // gives the name "a:b" and position 3.
        size_t colon = rest.rfind(':');
        auto position = colon == std::string_view::npos ? std::nullopt
                                                        : positive_number(rest.substr(colon + 1));
        // A colon at index 0 means an empty name, as in "playlist::3". A rest without a colon has
        // no position and fails here too.
        if (!position || colon == 0) {
            error = "'" + word + "' is not of the form playlist:NAME:POS (POS counts from 1)";
            return std::nullopt;
        }
        w.type = selection_word::kind::playlist_item;
        w.playlist = std::string(rest.substr(0, colon));
        w.position = *position;
        return w;
    }
    // The first separator counts, so "A - B - C" is artist "A" and title "B - C".
    size_t dash = word.find(artist_title_separator);
    if (dash != std::string::npos) {
        w.type = selection_word::kind::artist_title;
        w.artist = word.substr(0, dash);
        w.title = word.substr(dash + artist_title_separator.size());
    }
    return w;
}

metadb_handle_ptr resolve_selection_word(const selection_word& word, const media_library& library,
                                         const playlist_store* playlists, std::string& error) {
    if (word.type == selection_word::kind::now_playing) {
        error = "'" + word.text + "' is the player's to resolve";
        return {};
    }
    if (word.type == selection_word::kind::playlist_item) {
        size_t index = playlists ? playlists->find(word.playlist) : playlist_store::none;
        if (index == playlist_store::none) {
            error = no_playlist_named(playlists, word.playlist);
            return {};
        }
        // find returned an index other than none, so playlists is not null from here on. The lower
        // bound is not tested: the parser lets only positions from 1 through, which the "- 1"
        // below depends on.
        if (word.position > playlists->item_count(index)) {
            error = "playlist '" + word.playlist + "' has " +
                    std::to_string(playlists->item_count(index)) + " tracks, not " +
                    std::to_string(word.position);
            return {};
        }
        return playlists->items(index)[word.position - 1];
    }
    // The word is tried exactly as typed first, and the path lookups come before the artist and
    // title, so a file whose name holds " - " wins over a tag match.
    if (auto h = library.find_by_path(word.text)) return h;
    std::error_code ec;
    // The error_code overload keeps a failure from throwing; this step is then skipped.
    // Normalising is purely textual: in /home/x, "../m/a.flac" becomes "/home/m/a.flac".
    if (auto absolute = std::filesystem::absolute(word.text, ec); !ec)
        if (auto h = library.find_by_path(absolute.lexically_normal().string())) return h;
    if (word.type == selection_word::kind::artist_title)
        if (auto h = library.find_by_artist_title(word.artist, word.title)) return h;
    error = "no library track matches '" + word.text +
            "' (give a path, \"ARTIST - TITLE\" or playlist:NAME:POS)";
    return {};
}

}  // namespace host
