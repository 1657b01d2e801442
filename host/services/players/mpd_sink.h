// The playlists as MPD stored playlists of the same names, so every MPD client shows them, also
// for an MPD on another machine. A copy is written as one command list (clear, then add each
// song), which MPD runs without another client's command in between; tracks MPD's database does
// not hold are left out (MPD would refuse the whole list) and counted in a line.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <unordered_set>

#include "host/services/players/mpd_client.h"
#include "host/services/players/player_config.h"
#include "host/services/playlists/playlist_sink.h"

namespace host {

class media_library;
class profile;

class mpd_sink final : public playlist_sink {
public:
    // Connects at the first copy it writes, to `address` when one is given (see mpd_address).
    mpd_sink(profile& prof, media_library& library, mpd_config config, std::string address = "");
    ~mpd_sink() override;

    // Connects now (otherwise at the first copy). Throws mpd_error.
    void connect() { client(); }

    std::string kind() const override { return "mpd"; }
    std::string where() const override;
    void put(const playlist_snapshot& list) override;
    void drop(int64_t playlist_id) override;

private:
    mpd_client& client();
    // Runs `work` on the connection, once more on a new one when the old one was closed.
    template <class F>
    void with_client(F&& work);
    void write(mpd_client& c, const playlist_snapshot& list);
    std::string name_for(const playlist_snapshot& list, const std::string& current);

    profile& prof_;
    media_library& library_;
    mpd_config config_;
    std::string address_;
    std::unique_ptr<mpd_client> client_;
    std::unordered_set<std::string> songs_;  // MPD's database, read once
    std::set<std::string> stored_;          // MPD's stored playlists, kept current
};

// The MPD URI of a library path: relative to the music root; empty when outside it.
std::string mpd_uri_of(std::string_view path, const std::string& music_root);

}  // namespace host
