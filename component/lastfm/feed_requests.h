// Questions to the Last.fm web service, answered as plain lists. Each request builds its URL,
// downloads through the host's HTTP client, reads the reply and appends to the caller's lists
// (never clearing them). A failed or unusable reply yields nothing; an abort passes through as
// exception_aborted. Each returns whether the service gave a usable reply: one received whole
// with the status "ok" (even without items), or one that yielded at least one entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lastfm/feed_urls.h"
#include "lastfm/http_get_text.h"
#include "sdk/abort.h"

namespace mxd::lastfm {

// Parallel lists, one entry per accepted feed item, in reply order. playcounts is filled only by
// the requests "with play counts".
struct feed_tracks {
    std::vector<std::string> titles;
    std::vector<std::string> artists;
    std::vector<uint32_t> playcounts;

    size_t size() const { return titles.size(); }
    void clear() {
        titles.clear();
        artists.clear();
        playcounts.clear();
    }
};

// Every request reads its limit setting when it is made, and yields nothing without a request
// (one console line, and false) while the deployment has no valid feed API key.
bool user_get_loved_tracks(const std::string& user, feed_tracks& out, abort_callback& abort);
bool user_get_top_tracks(const std::string& user, const std::string& period, feed_tracks& out,
                         abort_callback& abort);
bool user_get_top_tracks_with_playcounts(const std::string& user, const std::string& period,
                                         feed_tracks& out, abort_callback& abort);
bool user_get_recent_tracks(const std::string& user, feed_tracks& out, abort_callback& abort);
bool artist_get_top_tracks(const std::string& artist, feed_tracks& out, abort_callback& abort);
bool artist_get_top_tracks_with_playcounts(const std::string& artist, feed_tracks& out,
                                           abort_callback& abort);
bool tag_get_top_tracks(const std::string& tag, feed_tracks& out, abort_callback& abort);
bool user_get_friends(const std::string& user, std::vector<std::string>& names,
                      abort_callback& abort);
bool user_get_neighbours(const std::string& user, std::vector<std::string>& names,
                         abort_callback& abort);
bool artist_get_similar(const std::string& artist, std::vector<std::string>& names,
                        abort_callback& abort);
bool track_get_similar(const std::string& artist, const std::string& title, feed_tracks& out,
                       abort_callback& abort);
// The top tags joined by "|"; cannot be cancelled.
std::string tag_get_top_tags();

}  // namespace mxd::lastfm
