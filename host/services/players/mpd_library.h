// The library from MPD's database instead of a scan: paths (MPD's music folder joined with its
// song URIs), tags, durations and modification times as MPD has them, without reading a file.
// MPD gives no file size; where the file is reachable here, its size is taken from the file
// system (one stat), otherwise it is 0 and the module sees a bit rate of 0 for the track.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace host {

class mpd_client;
class profile;

struct mpd_import_summary {
    size_t songs = 0;  // in MPD's database
    size_t added = 0, updated = 0, removed = 0, unchanged = 0;
    size_t without_size = 0;  // not reachable here: size 0
};

struct mpd_import_progress {
    // After MPD's database was read: songs, of them new or changed.
    std::function<void(size_t songs, size_t to_write)> on_listed;
};

// Brings the library's tracks under `music_root` in line with MPD's database, in one
// transaction: new and changed songs are written, tracks MPD no longer has are removed (with
// their playlist entries). Nothing changes when MPD fails midway. Throws mpd_error,
// profile_error.
mpd_import_summary import_from_mpd(profile& prof, mpd_client& mpd, const std::string& music_root,
                                   const mpd_import_progress& progress = {});

// MPD's music_directory, which it tells only to a client on its local socket; nullopt else.
std::optional<std::string> mpd_music_directory(mpd_client& mpd);

// The library's field name for an MPD tag name ("AlbumArtist" -> "albumartist", "Track" ->
// "tracknumber"), as the scan names them.
std::string field_of_mpd_tag(std::string_view mpd_name);

}  // namespace host
