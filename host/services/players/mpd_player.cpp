/*
 * Asks MPD for its current song and appends library tracks to its queue, both over the connection
 * that an mpd_client holds. The music root translates between the two namings: it is joined in
 * front of a URI when reading and stripped by mpd_uri_of when sending.
 */
#include "host/services/players/mpd_player.h"

#include <mpd/client.h>

#include <unordered_set>

#include "host/services/players/mpd_client.h"
#include "host/services/players/mpd_sink.h"

namespace host {

std::optional<mpd_current> mpd_current_song(mpd_client& mpd, const std::string& music_root) {
    mpd_song* song = mpd_run_current_song(mpd.get());
    if (!song) {
        // A null song means either a failed request or no current song; check throws for the
        // first, so reaching the return means the second.
        mpd.check("ask for the current song");
        return std::nullopt;
    }
    mpd_current c;
    c.uri = mpd_song_get_uri(song);
    c.path = (music_root == "/" ? "" : music_root) + "/" + c.uri;
    if (const char* a = mpd_song_get_tag(song, MPD_TAG_ARTIST, 0)) c.artist = a;
    if (const char* t = mpd_song_get_tag(song, MPD_TAG_TITLE, 0)) c.title = t;
    mpd_song_free(song);
    if (!mpd_response_finish(mpd.get())) mpd.check("ask for the current song");
    return c;
}

size_t append_to_mpd_queue(mpd_client& mpd, const std::vector<std::string>& paths,
                           const std::string& music_root) {
    // One listing of the whole database filters the paths before anything is sent: of 5 paths with
    // 2 unknown to MPD, 3 are added and 2 is returned.
    auto all = mpd.all_song_uris();
    std::unordered_set<std::string> known(all.begin(), all.end());
    std::vector<std::string> uris;
    for (const auto& p : paths)
        if (std::string uri = mpd_uri_of(p, music_root); known.count(uri)) uris.push_back(uri);
    if (uris.empty()) return paths.size();
    mpd_connection* conn = mpd.get();
    bool sent = mpd_command_list_begin(conn, false);
    for (size_t i = 0; sent && i < uris.size(); ++i) sent = mpd_send_add(conn, uris[i].c_str());
    sent = sent && mpd_command_list_end(conn);
    if (!sent || !mpd_response_finish(conn)) mpd.check("add to the queue");
    return paths.size() - uris.size();
}

}  // namespace host
