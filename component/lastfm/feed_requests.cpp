#include "lastfm/feed_requests.h"

#include <optional>

#include "deployment.h"
#include "lastfm/feed_readers.h"
#include "lastfm/xml_reader.h"
#include "sdk/module/runtime.h"
#include "settings.h"

namespace mxd::lastfm {

namespace {

constexpr unsigned loved_page_size = 1000;

struct feed_endpoint {
    std::string base;
    std::string api_key;
};

// Where to send feed requests; nullopt (with a console line that names where the key is set,
// never the key) when there is no usable API key.
std::optional<feed_endpoint> endpoint() {
    deployment_config d = deployment();
    if (!is_valid_api_key(d.feed_api_key)) {
        console_print("foo_mixdrift: no valid Last.fm API key: set MIXDRIFT_API_KEY or api_key "
                      "in foo_mixdrift.conf");
        return std::nullopt;
    }
    return feed_endpoint{std::move(d.endpoint_base), std::move(d.feed_api_key)};
}

// Downloads url and hands the reply's feed element to read; the reply text and its tree are gone
// when this returns.
template <class Read>
void read_feed(const std::string& url, std::string_view feed_name, abort_callback& abort,
               Read read) {
    xml::node feed;
    {
        std::string text = http_get_text(url, abort);
        feed = xml::child(xml::parse_document(text, "lfm"), feed_name);
    }
    read(feed);
}

void track_feed(std::string_view method, std::initializer_list<query_field> fields,
                std::string_view feed_name, track_reading how, unsigned limit, feed_tracks& out,
                abort_callback& abort) {
    auto ep = endpoint();
    if (!ep) return;
    read_feed(feed_url(ep->base, method, fields, ep->api_key), feed_name, abort,
              [&](const xml::node& feed) { read_track_items(feed, how, limit, out); });
}

void name_feed(std::string_view method, std::initializer_list<query_field> fields,
               std::string_view feed_name, std::string_view item_name, unsigned limit,
               std::vector<std::string>& names, abort_callback& abort) {
    auto ep = endpoint();
    if (!ep) return;
    read_feed(feed_url(ep->base, method, fields, ep->api_key), feed_name, abort,
              [&](const xml::node& feed) { read_name_items(feed, item_name, limit, names); });
}

void top_tracks(const std::string& user, const std::string& period, bool playcounts,
                feed_tracks& out, abort_callback& abort) {
    std::string u = escape_query_value(user);
    track_feed("user.getTopTracks", {{"user", u}, {"period", period}}, "toptracks",
               {artist_form::nested, playcounts}, cfg_tracks_feed_limit, out, abort);
}

void artist_top_tracks(const std::string& artist, bool playcounts, feed_tracks& out,
                       abort_callback& abort) {
    std::string a = escape_query_value(artist);
    track_feed("artist.getTopTracks", {{"artist", a}}, "toptracks",
               {artist_form::nested, playcounts}, cfg_tracks_feed_limit, out, abort);
}

}  // namespace

void user_get_loved_tracks(const std::string& user, feed_tracks& out, abort_callback& abort) {
    auto ep = endpoint();
    if (!ep) return;
    const unsigned limit = cfg_tracks_feed_limit;
    const std::string u = escape_query_value(user);
    const std::string per_page = std::to_string(loved_page_size);
    size_t examined = 0;
    int64_t total_pages = 0;
    for (unsigned page = 1;; ++page) {
        std::string n = std::to_string(page);
        std::string url = feed_url(ep->base, "user.getLovedTracks",
                                   {{"user", u}, {"limit", per_page}, {"page", n}}, ep->api_key);
        read_feed(url, "lovedtracks", abort, [&](const xml::node& feed) {
            if (page == 1) total_pages = read_decimal(xml::attribute(feed, "totalPages").value_or(""));
            examined += read_track_items(feed, {artist_form::nested, false}, limit - examined, out);
        });
        if (page >= total_pages || examined >= limit) break;
    }
}

void user_get_top_tracks(const std::string& user, const std::string& period, feed_tracks& out,
                         abort_callback& abort) {
    top_tracks(user, period, false, out, abort);
}

void user_get_top_tracks_with_playcounts(const std::string& user, const std::string& period,
                                         feed_tracks& out, abort_callback& abort) {
    top_tracks(user, period, true, out, abort);
}

void user_get_recent_tracks(const std::string& user, feed_tracks& out, abort_callback& abort) {
    const unsigned limit = cfg_tracks_feed_limit;
    std::string u = escape_query_value(user), l = std::to_string(limit);
    track_feed("user.getRecentTracks", {{"user", u}, {"limit", l}}, "recenttracks",
               {artist_form::text, false}, limit, out, abort);
}

void artist_get_top_tracks(const std::string& artist, feed_tracks& out, abort_callback& abort) {
    artist_top_tracks(artist, false, out, abort);
}

void artist_get_top_tracks_with_playcounts(const std::string& artist, feed_tracks& out,
                                           abort_callback& abort) {
    artist_top_tracks(artist, true, out, abort);
}

void tag_get_top_tracks(const std::string& tag, feed_tracks& out, abort_callback& abort) {
    std::string t = escape_query_value(tag);
    track_feed("tag.getTopTracks", {{"tag", t}}, "toptracks", {artist_form::nested, false},
               cfg_tracks_feed_limit, out, abort);
}

void user_get_friends(const std::string& user, std::vector<std::string>& names,
                      abort_callback& abort) {
    const unsigned limit = cfg_social_feed_limit;
    std::string u = escape_query_value(user), l = std::to_string(limit);
    name_feed("user.getFriends", {{"user", u}, {"limit", l}}, "friends", "user", limit, names,
              abort);
}

void user_get_neighbours(const std::string& user, std::vector<std::string>& names,
                         abort_callback& abort) {
    const unsigned limit = cfg_social_feed_limit;
    std::string u = escape_query_value(user), l = std::to_string(limit);
    name_feed("user.getNeighbours", {{"user", u}, {"limit", l}}, "neighbours", "user", limit,
              names, abort);
}

void artist_get_similar(const std::string& artist, std::vector<std::string>& names,
                        abort_callback& abort) {
    const unsigned limit = cfg_similar_artists_feed_limit;
    std::string a = escape_query_value(artist), l = std::to_string(limit);
    name_feed("artist.getSimilar", {{"artist", a}, {"limit", l}}, "similarartists", "artist",
              limit, names, abort);
}

void track_get_similar(const std::string& artist, const std::string& title, feed_tracks& out,
                       abort_callback& abort) {
    std::string t = escape_query_value(title), a = escape_query_value(artist);
    track_feed("track.getSimilar", {{"track", t}, {"artist", a}}, "similartracks",
               {artist_form::nested, false}, cfg_similar_tracks_feed_limit, out, abort);
}

std::string tag_get_top_tags() {
    // Runs on the preferences page's Apply, which must not be cancelled halfway.
    abort_callback_dummy no_abort;
    std::vector<std::string> names;
    name_feed("tag.getTopTags", {}, "toptags", "tag", cfg_top_tags_feed_limit, names, no_abort);
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += '|';
        text += names[i];
    }
    return text;
}

}  // namespace mxd::lastfm
