/*
 * Turns MPD's current song into a library track. It connects with the profile's stored MPD
 * settings, reads the song, then looks it up by path and, failing that, by artist and title. Every
 * way of failing, exceptions included, ends as a null handle with a reason in `error`.
 */
#include "host/services/players/now_playing.h"

#include "host/services/library/media_library.h"
#include "host/services/players/mpd_client.h"
#include "host/services/players/mpd_player.h"
#include "host/services/players/player_config.h"

namespace host {

metadb_handle_ptr mpd_now_playing_track(profile& prof, const media_library& library,
                                        std::string& error) {
    try {
        mpd_config c = load_player_config(prof).mpd.value_or(mpd_config{});
        mpd_client mpd(mpd_address("", c.address));
        auto song = mpd_current_song(mpd, c.music_root);
        if (!song) {
            error = mpd.where() + " plays no song";
            return {};
        }
        // Without a music root the joined path would be just "/" plus the URI, which says nothing
        // about where the file is, so only the tags are tried.
        if (!c.music_root.empty())
            if (auto h = library.find_by_path(song->path)) return h;
        if (!song->artist.empty() && !song->title.empty())
            if (auto h = library.find_by_artist_title(song->artist, song->title)) return h;
        error = "MPD's current song '" + song->uri + "' is not in the library" +
                (c.music_root.empty() ? " (run 'library import --mpd' first)" : "");
        return {};
    } catch (const std::exception& e) {
        error = e.what();
        return {};
    }
}

}  // namespace host
