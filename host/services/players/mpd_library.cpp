/*
 * Brings the profile's tracks under one music folder in line with MPD's database. The import turns
 * MPD's songs into track records, compares them by path with the tracks the profile has there, and
 * writes only the differences. Reading ends before the write begins, so a failed read leaves the
 * profile as it was. The music folder matters to both sides: it makes MPD's relative URIs absolute
 * and limits which tracks may be removed.
 */
#include "host/services/players/mpd_library.h"

#include <mpd/client.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/profile/profile.h"
#include "host/common/library/track_record.h"
#include "host/services/library/track_store.h"
#include "host/services/players/mpd_client.h"

namespace host {

namespace {

track_record record_of(const mpd_song* song, const std::string& music_root, size_t& without_size) {
    track_record t;
    // Root "/music" and URI "a/b.flac" make "/music/a/b.flac"; root "/" counts as empty, which
    // avoids a double slash.
    t.path = (music_root == "/" ? "" : music_root) + "/" + mpd_song_get_uri(song);
    // MPD gives whole seconds, so 5 becomes 5000000000.
    t.mtime_ns = static_cast<int64_t>(mpd_song_get_last_modified(song)) * 1000000000;
    t.length = mpd_song_get_duration_ms(song) / 1000.0;
    struct stat st;
    if (::stat(t.path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        t.size = static_cast<uint64_t>(st.st_size);
    else
        ++without_size;
    for (int tag = 0; tag < MPD_TAG_COUNT; ++tag) {
        auto type = static_cast<mpd_tag_type>(tag);
        const char* name = mpd_tag_name(type);
        if (!name) continue;
        // A tag can have several values; each becomes a pair of its own, and null marks the end of
        // them.
        for (unsigned i = 0; const char* value = mpd_song_get_tag(song, type, i); ++i)
            t.tags.emplace_back(field_of_mpd_tag(name), value);
    }
    return t;
}

}  // namespace

std::string field_of_mpd_tag(std::string_view mpd_name) {
    static const std::unordered_map<std::string_view, std::string_view> renamed = {
        {"Track", "tracknumber"},      {"Disc", "discnumber"},
        {"OriginalDate", "originaldate"}, {"AlbumArtist", "albumartist"},
        {"ArtistSort", "artistsort"},  {"AlbumSort", "albumsort"},
        {"AlbumArtistSort", "albumartistsort"}, {"MovementNumber", "movementnumber"},
    };
    // "Track" becomes "tracknumber" through the table; "Genre" is not in it and is lower-cased to
    // "genre".
    if (auto it = renamed.find(mpd_name); it != renamed.end()) return std::string(it->second);
    std::string out(mpd_name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

mpd_import_summary import_from_mpd(profile& prof, mpd_client& mpd, const std::string& music_root,
                                   const mpd_import_progress& progress) {
    mpd_import_summary summary;
    std::vector<track_record> songs;
    // Every song of the database is read before anything is written.
    mpd_connection* conn = mpd.get();
    if (!mpd_send_list_all_meta(conn, "")) mpd.check("read the database");
    while (mpd_entity* entity = mpd_recv_entity(conn)) {
        if (mpd_entity_get_type(entity) == MPD_ENTITY_TYPE_SONG)
            songs.push_back(record_of(mpd_entity_get_song(entity), music_root, summary.without_size));
        mpd_entity_free(entity);
    }
    if (!mpd_response_finish(conn)) mpd.check("read the database");
    summary.songs = songs.size();

    std::unordered_map<std::string, file_facts> known;
    for (auto& [path, facts] : tracks_under(prof.db(), music_root == "/" ? "" : music_root))
        known.emplace(std::move(path), facts);
    // These pointers and the views in present refer into songs, which must therefore be complete
    // by now and stay unchanged until the write is done.
    std::vector<const track_record*> changed;
    std::unordered_set<std::string_view> present;
    for (const auto& s : songs) {
        present.insert(s.path);
        auto it = known.find(s.path);
        // Tags are not compared: the same size and modification time are enough to leave a track
        // alone.
        if (it != known.end() && it->second.size == s.size && it->second.mtime_ns == s.mtime_ns)
            ++summary.unchanged;
        else
            changed.push_back(&s);
    }
    if (progress.on_listed) progress.on_listed(songs.size(), changed.size());
    prof.write([&](sqlite::database& db) {
        track_writer w(db);
        for (const track_record* t : changed) (w.put(*t) ? summary.added : summary.updated)++;
        // Only tracks under music_root are in known, so those elsewhere stay. If MPD lists no
        // songs, every known track is removed.
        for (const auto& entry : known)
            if (!present.count(entry.first)) summary.removed += w.remove(entry.first) ? 1 : 0;
    });
    return summary;
}

std::optional<std::string> mpd_music_directory(mpd_client& mpd) {
    mpd_connection* conn = mpd.get();
    std::optional<std::string> dir;
    if (mpd_send_command(conn, "config", nullptr)) {
        while (mpd_pair* pair = mpd_recv_pair(conn)) {
            if (std::string_view(pair->name) == "music_directory") dir = pair->value;
            mpd_return_pair(conn, pair);
        }
        // The result is not needed: a refusal is seen in the connection's error below, and other
        // errors stay there for the next check.
        mpd_response_finish(conn);
    }
    // Refused to a remote client: the connection goes on.
    if (mpd_connection_get_error(conn) == MPD_ERROR_SERVER) mpd_connection_clear_error(conn);
    return dir;
}

}  // namespace host
