// Which players the profile's playlists reach, kept in the profile (host configuration, not a
// module setting): a folder of playlist files and an MPD. Read once per command; every writer is
// its own transaction and throws profile_error.
#pragma once

#include <optional>
#include <string>

namespace host {

class profile;

enum class playlist_file_format { m3u, m3u8 };

struct folder_sync_config {
    std::string folder;       // absolute
    std::string relative_to;  // absolute music root; empty: absolute paths
    playlist_file_format format = playlist_file_format::m3u8;
};

struct mpd_config {
    // As the user gave it (HOST, HOST:PORT or a socket path); empty: MPD_HOST / MPD_PORT or
    // MPD's default. Never a password.
    std::string address;
    // MPD's music folder as this machine sees it; MPD names its songs relative to it.
    std::string music_root;
};

struct player_config {
    std::optional<folder_sync_config> folder_sync;
    bool mpd_sync = false;
    std::optional<mpd_config> mpd;  // set by `library import --mpd` or `playlists sync --mpd`
};

player_config load_player_config(profile& prof);
void save_folder_sync(profile& prof, const std::optional<folder_sync_config>& sync);
void save_mpd_config(profile& prof, const mpd_config& mpd);
void save_mpd_sync(profile& prof, bool on);

const char* extension_of(playlist_file_format format);  // "m3u", "m3u8"

}  // namespace host
