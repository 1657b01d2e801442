/*
 * Asks the web service for lists of tracks or names and appends the answers to the caller's lists.
 * Most requests are one call to track_feed or name_feed, which fetch the endpoint, build the URL
 * and let read_feed download, parse and judge the reply while a reader from feed_readers appends
 * the entries. Loved tracks come in pages, so that request drives read_feed in a loop of its own.
 * Nothing is kept here between requests: limits come from the settings and the endpoint from the
 * deployment each time.
 */
#include "lastfm/feed_requests.h"

#include <optional>

#include "deployment.h"
#include "lastfm/feed_readers.h"
#include "lastfm/xml_reader.h"
#include "sdk/module/runtime.h"
#include "settings.h"

namespace mxd::lastfm {

namespace {

// Sent as the "limit" field of each loved tracks page. It stays the same for all pages of a
// request, because page numbers only line up when every page has the same size.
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
    // d is a local copy, so its strings can be moved out.
    return feed_endpoint{std::move(d.endpoint_base), std::move(d.feed_api_key)};
}

// Downloads url and hands the reply's feed element to read, which returns how many entries it
// produced; the reply text and its tree are gone when this returns. Whether the reply was usable:
// received whole with the status "ok", or giving at least one entry (a reply cut off midway
// still gives the entries before the cut).
template <class Read>
bool read_feed(const std::string& url, std::string_view feed_name, abort_callback& abort,
               Read read) {
    // Declared outside the block because it is the one thing carried out of it: the reply text and
    // the top node are gone before read runs, which keeps them from taking memory beside the
    // growing lists.
    xml::node feed;
    bool answered = false;
    {
        http_text reply = http_get_reply(url, abort);
        xml::node top = xml::parse_document(reply.text, "lfm");
        // Both halves are needed: a reply cut off after its opening tag can already show the
        // status "ok".
        answered = reply.whole && xml::attribute(top, "status") == std::string_view("ok");
        feed = xml::child(top, feed_name);
    }
    // Called on its own line and not inside the test below, where || would skip the reading for
    // every reply that was answered properly.
    size_t produced = read(feed);
    return answered || produced > 0;
}

// The fields hold views, not strings, so the escaped values they point to must live in the caller
// until this returns.
bool track_feed(std::string_view method, std::initializer_list<query_field> fields,
                std::string_view feed_name, track_reading how, unsigned limit, feed_tracks& out,
                abort_callback& abort) {
    auto ep = endpoint();
    if (!ep) return false;
    return read_feed(feed_url(ep->base, method, fields, ep->api_key), feed_name, abort,
                     [&](const xml::node& feed) {
                         // out may already hold entries of earlier requests, and only the growth
                         // counts: 30 entries before and 45 after mean 15 produced. Returning the
                         // full size would make a failed reply look usable.
                         const size_t before = out.size();
                         read_track_items(feed, how, limit, out);
                         return out.size() - before;
                     });
}

// The counterpart of track_feed for plain names. The item's element name is a parameter here
// because it differs between feeds: "user", "artist" or "tag".
bool name_feed(std::string_view method, std::initializer_list<query_field> fields,
               std::string_view feed_name, std::string_view item_name, unsigned limit,
               std::vector<std::string>& names, abort_callback& abort) {
    auto ep = endpoint();
    if (!ep) return false;
    return read_feed(feed_url(ep->base, method, fields, ep->api_key), feed_name, abort,
                     [&](const xml::node& feed) {
                         const size_t before = names.size();
                         read_name_items(feed, item_name, limit, names);
                         return names.size() - before;
                     });
}

// The URL carries no "limit" field, so the setting only bounds how much of the reply is read. It
// cannot make the service send more. period is inserted as given and must already be plain query
// text.
bool top_tracks(const std::string& user, const std::string& period, bool playcounts,
                feed_tracks& out, abort_callback& abort) {
    std::string u = escape_query_value(user);
    return track_feed("user.getTopTracks", {{"user", u}, {"period", period}}, "toptracks",
               {artist_form::nested, playcounts}, cfg_tracks_feed_limit, out, abort);
}

bool artist_top_tracks(const std::string& artist, bool playcounts, feed_tracks& out,
                       abort_callback& abort) {
    std::string a = escape_query_value(artist);
    return track_feed("artist.getTopTracks", {{"artist", a}}, "toptracks",
               {artist_form::nested, playcounts}, cfg_tracks_feed_limit, out, abort);
}

}  // namespace

// Requests page after page until the limit is reached or the pages run out. With a limit of 2500
// and five full pages, pages 1 and 2 give 1000 items each, page 3 is read up to its 500th item,
// and pages 4 and 5 are not requested.
bool user_get_loved_tracks(const std::string& user, feed_tracks& out, abort_callback& abort) {
    auto ep = endpoint();
    if (!ep) return false;
    // Read once, so a change of the setting during the paging cannot bring the limit below
    // examined and make limit - examined wrap round.
    const unsigned limit = cfg_tracks_feed_limit;
    const std::string u = escape_query_value(user);
    const std::string per_page = std::to_string(loved_page_size);
    size_t examined = 0;
    int64_t total_pages = 0;
    bool usable = false;
    for (unsigned page = 1;; ++page) {
        std::string n = std::to_string(page);
        std::string url = feed_url(ep->base, "user.getLovedTracks",
                                   {{"user", u}, {"limit", per_page}, {"page", n}}, ep->api_key);
        // Filled by the lambda, as read_feed only reports whether the reply was usable. It counts
        // visited items, whereas the lambda returns produced entries: 1000 items with 10 rejected
        // give 1000 here and 990 there.
        size_t on_page = 0;
        // One usable page is enough for true. If a later page fails, the entries of the earlier
        // ones stay in out.
        usable |= read_feed(url, "lovedtracks", abort, [&](const xml::node& feed) {
            // Taken from the first page only, so later replies cannot extend the paging. A missing
            // or unreadable value reads as 0, which ends the loop after page 1.
            if (page == 1) total_pages = read_decimal(xml::attribute(feed, "totalPages").value_or(""));
            const size_t before = out.size();
            on_page = read_track_items(feed, {artist_form::nested, false}, limit - examined, out);
            return out.size() - before;
        });
        examined += on_page;
        // A page without a track ends the paging too: a wrong or hostile totalPages would
        // otherwise have pages requested by the thousand.
        if (page >= total_pages || examined >= limit || on_page == 0) break;
    }
    return usable;
}

bool user_get_top_tracks(const std::string& user, const std::string& period, feed_tracks& out,
                         abort_callback& abort) {
    return top_tracks(user, period, false, out, abort);
}

bool user_get_top_tracks_with_playcounts(const std::string& user, const std::string& period,
                                         feed_tracks& out, abort_callback& abort) {
    return top_tracks(user, period, true, out, abort);
}

// The limit is read into a local so that the URL and the reader use the same number. The reader
// applies it again in case the reply holds more items than were asked for.
bool user_get_recent_tracks(const std::string& user, feed_tracks& out, abort_callback& abort) {
    const unsigned limit = cfg_tracks_feed_limit;
    std::string u = escape_query_value(user), l = std::to_string(limit);
    return track_feed("user.getRecentTracks", {{"user", u}, {"limit", l}}, "recenttracks",
               {artist_form::text, false}, limit, out, abort);
}

bool artist_get_top_tracks(const std::string& artist, feed_tracks& out, abort_callback& abort) {
    return artist_top_tracks(artist, false, out, abort);
}

bool artist_get_top_tracks_with_playcounts(const std::string& artist, feed_tracks& out,
                                           abort_callback& abort) {
    return artist_top_tracks(artist, true, out, abort);
}

bool tag_get_top_tracks(const std::string& tag, feed_tracks& out, abort_callback& abort) {
    std::string t = escape_query_value(tag);
    return track_feed("tag.getTopTracks", {{"tag", t}}, "toptracks", {artist_form::nested, false},
               cfg_tracks_feed_limit, out, abort);
}

bool user_get_friends(const std::string& user, std::vector<std::string>& names,
                      abort_callback& abort) {
    const unsigned limit = cfg_social_feed_limit;
    std::string u = escape_query_value(user), l = std::to_string(limit);
    return name_feed("user.getFriends", {{"user", u}, {"limit", l}}, "friends", "user", limit, names,
              abort);
}

bool user_get_neighbours(const std::string& user, std::vector<std::string>& names,
                         abort_callback& abort) {
    const unsigned limit = cfg_social_feed_limit;
    std::string u = escape_query_value(user), l = std::to_string(limit);
    return name_feed("user.getNeighbours", {{"user", u}, {"limit", l}}, "neighbours", "user", limit,
              names, abort);
}

bool artist_get_similar(const std::string& artist, std::vector<std::string>& names,
                        abort_callback& abort) {
    const unsigned limit = cfg_similar_artists_feed_limit;
    std::string a = escape_query_value(artist), l = std::to_string(limit);
    return name_feed("artist.getSimilar", {{"artist", a}, {"limit", l}}, "similarartists", "artist",
              limit, names, abort);
}

bool track_get_similar(const std::string& artist, const std::string& title, feed_tracks& out,
                       abort_callback& abort) {
    // Either text may hold characters with a meaning in a query: "Rock & Roll" is sent as
    // "Rock%20%26%20Roll".
    std::string t = escape_query_value(title), a = escape_query_value(artist);
    return track_feed("track.getSimilar", {{"track", t}, {"artist", a}}, "similartracks",
               {artist_form::nested, false}, cfg_similar_tracks_feed_limit, out, abort);
}

std::string tag_get_top_tags() {
    // Runs on the preferences page's Apply, which must not be cancelled halfway.
    abort_callback_dummy no_abort;
    std::vector<std::string> names;
    // The result is not looked at, so a failed request and a feed without tags both end as "".
    name_feed("tag.getTopTags", {}, "toptags", "tag", cfg_top_tags_feed_limit, names, no_abort);
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        // The separator goes before every name but the first, so "rock" and "jazz" give
        // "rock|jazz" with none at the end.
        if (i > 0) text += '|';
        text += names[i];
    }
    return text;
}

}  // namespace mxd::lastfm
