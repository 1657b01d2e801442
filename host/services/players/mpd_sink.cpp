/*
 * Mirrors playlists into MPD's stored playlists. put and drop both run through with_client, which
 * connects on demand through client and repeats the work once on a fresh connection if the old one
 * was lost. Connecting also loads songs_ and stored_, on which the choice of names and the
 * filtering of tracks rely, so they are read only after client has returned. The names written are
 * kept in the profile as recorded copies, and these tell the profile's own stored playlists from
 * foreign ones.
 */
#include "host/services/players/mpd_sink.h"

#include <mpd/client.h>

#include "host/app/terminal_output.h"
#include "host/services/library/media_library.h"
#include "host/common/library/track_record.h"
#include "host/services/players/playlist_file_name.h"
#include "host/services/playlists/playlist_sync.h"

namespace host {

namespace {

// MPD keeps a stored playlist as NAME.m3u in its playlist folder.
constexpr size_t max_name_bytes = 240;

}  // namespace

// With root "/music", "/music/a/b.flac" gives "a/b.flac"; "/musicals/x.flac" fails the slash test
// and "/music/" is too short, so both give "". A root of "/" is compared as an empty prefix, so
// "/a.flac" gives "a.flac".
std::string mpd_uri_of(std::string_view path, const std::string& music_root) {
    std::string_view root = music_root == "/" ? std::string_view("") : std::string_view(music_root);
    if (music_root.empty() || path.size() <= root.size() + 1 || path.substr(0, root.size()) != root ||
        path[root.size()] != '/')
        return "";
    return std::string(path.substr(root.size() + 1));
}

mpd_sink::mpd_sink(profile& prof, media_library& library, mpd_config config, std::string address)
    : prof_(prof), library_(library), config_(std::move(config)), address_(std::move(address)) {}

mpd_sink::~mpd_sink() = default;

std::string mpd_sink::where() const {
    const std::string address = mpd_address(address_, config_.address);
    return client_ ? client_->where() : "MPD" + (address.empty() ? std::string() : " at " + address);
}

mpd_client& mpd_sink::client() {
    if (!client_) {
        // client_ is set last: if connecting or either listing throws, it stays null and the next
        // call starts over instead of working with half-filled lists.
        auto c = std::make_unique<mpd_client>(mpd_address(address_, config_.address));
        auto songs = c->all_song_uris();
        auto stored = c->stored_playlists();
        songs_ = {songs.begin(), songs.end()};
        stored_ = {stored.begin(), stored.end()};
        client_ = std::move(c);
    }
    return *client_;
}

std::string mpd_sink::name_for(const playlist_snapshot& list, const std::string& current) {
    const std::string safe = safe_playlist_name(list.name, max_name_bytes);
    const auto copies = recorded_copies(prof_, kind());
    // If a foreign "Mix" is stored, a new list "Mix" becomes "Mix (2)". On the next write "Mix" is
    // still refused and n = 2 matches `current`, so the name stays stable. Once "Mix" is free, the
    // list moves back to it, and write removes the numbered copy.
    for (unsigned n = 1;; ++n) {
        std::string candidate = numbered_name(safe, n);
        if (candidate == current) return candidate;
        bool another_copy = false;
        for (const auto& c : copies) another_copy |= c.playlist_id != list.id && c.name == candidate;
        // A stored playlist the profile did not write is never replaced.
        if (!another_copy && !stored_.count(candidate)) return candidate;
    }
}

template <class F>
void mpd_sink::with_client(F&& work) {
    try {
        work(client());
        return;
    } catch (const mpd_error&) {
        // Not reached, or MPD refused (an ACK): nothing to try again.
        if (!client_ || client_->server_error() != -1) throw;
    }
    // MPD closes a connection left idle for its connection_timeout, which a long refresh
    // outlasts: one new connection is tried.
    client_.reset();
    // The work runs again from its start, so it must bear repeating. client has reread songs_ and
    // stored_ by then, and a second failure goes to the caller.
    work(client());
}

void mpd_sink::put(const playlist_snapshot& list) {
    with_client([&](mpd_client& c) { write(c, list); });
}

void mpd_sink::write(mpd_client& c, const playlist_snapshot& list) {
    std::string current;
    for (const auto& copy : recorded_copies(prof_, kind()))
        if (copy.playlist_id == list.id) current = copy.name;
    const std::string name = name_for(list, current);

    std::vector<std::string> uris;
    {
        // The library is locked only while locations are read, not during the exchange with MPD
        // below.
        std::lock_guard lock(library_.mutex());
        for (const auto& h : list.items) {
            std::string uri = mpd_uri_of(path_of_location(h->get_location()), config_.music_root);
            if (songs_.count(uri)) uris.push_back(std::move(uri));
        }
    }
    // MPD makes a stored playlist with its first song; an empty one it never had stays absent.
    const bool exists = stored_.count(name) > 0;
    if (uris.empty() && !exists) return;
    // The record is made before MPD stores anything: a stored playlist without one would look
    // foreign to name_for, and the next write would pick another number.
    if (name != current) record_copy(prof_, kind(), {list.id, name});

    mpd_connection* conn = c.get();
    bool sent = mpd_command_list_begin(conn, false);
    if (sent && exists) sent = mpd_send_playlist_clear(conn, name.c_str());
    for (size_t i = 0; sent && i < uris.size(); ++i)
        sent = mpd_send_playlist_add(conn, name.c_str(), uris[i].c_str());
    sent = sent && mpd_command_list_end(conn);
    if (!sent || !mpd_response_finish(conn)) c.check("write the stored playlist '" + name + "'");
    stored_.insert(name);
    // Renamed: the copy under the old name goes.
    if (!current.empty() && current != name && stored_.count(current)) {
        if (mpd_run_rm(conn, current.c_str())) stored_.erase(current);
        else c.check("remove the stored playlist '" + current + "'");
    }
    if (size_t left_out = list.items.size() - uris.size(); left_out > 0)
        host_message("mixdrift-host: MPD stored playlist '" + name + "': " +
                     std::to_string(left_out) + " of " + std::to_string(list.items.size()) +
                     " tracks are not in MPD's database and are left out");
}

void mpd_sink::drop(int64_t playlist_id) {
    for (const auto& copy : recorded_copies(prof_, kind())) {
        if (copy.playlist_id != playlist_id) continue;
        with_client([&](mpd_client& c) {
            if (!stored_.count(copy.name)) return;
            if (!mpd_run_rm(c.get(), copy.name.c_str()))
                c.check("remove the stored playlist '" + copy.name + "'");
            stored_.erase(copy.name);
        });
        // Reached only when MPD no longer has the copy; if the removal throws, the record stays
        // and a later drop can still find the name.
        forget_copy(prof_, kind(), playlist_id);
    }
}

}  // namespace host
