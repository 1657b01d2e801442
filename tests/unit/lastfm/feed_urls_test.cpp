/*
 * Pins down the exact request URLs, from the escaping of a single value to the complete address
 * with method, parameters and API key. The tests call the feed functions against a fake host and
 * read back the calls it recorded. The endpoint base and the key come from environment variables,
 * and a change to them is followed by deployment_reload() before the next request. The limits come
 * from the cfg settings at the time of the call.
 */
#include <gtest/gtest.h>

#include <functional>

#include "unit/lastfm/feed_test_fixture.h"

namespace mxd::test {
namespace {

using namespace mxd::lastfm;

TEST(EscapeQueryValue, EncodesEverythingOutsideUnreserved) {
    struct row {
        std::string_view value;
        const char* escaped;
    };
    // Escaping works byte by byte with upper-case hex digits, so the two UTF-8 bytes C3 B6 become
    // %C3%B6. A space becomes %20, not a plus sign. The view with a zero byte needs its explicit
    // length of 5; built from the bare literal it would end after "nul".
    const row rows[] = {
        {"a b#c&d+e", "a%20b%23c%26d%2Be"},
        {"drum and bass", "drum%20and%20bass"},
        {"50% off", "50%25%20off"},
        {"line\r\nbreak", "line%0D%0Abreak"},
        {"Bj\xC3\xB6rk", "Bj%C3%B6rk"},
        {"?=/;:@!*'()", "%3F%3D%2F%3B%3A%40%21%2A%27%28%29"},
        {std::string_view("nul\0x", 5), "nul%00x"},
        {"\x7F\xFF", "%7F%FF"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"", ""},
    };
    for (const row& r : rows) EXPECT_EQ(escape_query_value(r.value), r.escaped) << r.escaped;
}

class FeedUrlTest : public FeedTest {};

TEST_F(FeedUrlTest, EveryRequestSendsItsExactUrl) {
    // The three limits differ, so a feed that sent the wrong one would fail. Of the track feeds
    // below only recent tracks sends 321: loved tracks sends its fixed 1000, and the others send
    // no limit.
    cfg_tracks_feed_limit = 321;
    cfg_social_feed_limit = 7;
    cfg_similar_artists_feed_limit = 13;
    // An empty body yields no tracks, so loved tracks stops after page 1 and also makes exactly
    // one request.
    answer_all("");
    abort_callback_dummy abort;
    feed_tracks tracks;
    std::vector<std::string> names;
    const std::string user = "a b#c&d+e";
    struct row {
        std::function<void()> request;
        std::string url;
    };
    const std::string base = std::string(feed_base) + "/2.0/?method=";
    const std::string key = std::string("&api_key=") + feed_key;
    // Line breaks in a name must arrive as %0D%0A, so that they stay inside the parameter. In the
    // similar tracks row the URL has track before artist, although the function takes the artist
    // first.
    const row rows[] = {
        {[&] { user_get_loved_tracks(user, tracks, abort); },
         "user.getLovedTracks&user=a%20b%23c%26d%2Be&limit=1000&page=1"},
        {[&] { user_get_top_tracks(user, "7day", tracks, abort); },
         "user.getTopTracks&user=a%20b%23c%26d%2Be&period=7day"},
        {[&] { user_get_top_tracks_with_playcounts(user, "12month", tracks, abort); },
         "user.getTopTracks&user=a%20b%23c%26d%2Be&period=12month"},
        {[&] { user_get_recent_tracks(user, tracks, abort); },
         "user.getRecentTracks&user=a%20b%23c%26d%2Be&limit=321"},
        {[&] { artist_get_top_tracks("AC/DC", tracks, abort); }, "artist.getTopTracks&artist=AC%2FDC"},
        {[&] { artist_get_top_tracks_with_playcounts("Bj\xC3\xB6rk", tracks, abort); },
         "artist.getTopTracks&artist=Bj%C3%B6rk"},
        {[&] { tag_get_top_tracks("drum and bass", tracks, abort); },
         "tag.getTopTracks&tag=drum%20and%20bass"},
        {[&] { tag_get_top_tracks("50% off", tracks, abort); }, "tag.getTopTracks&tag=50%25%20off"},
        {[&] { user_get_friends(user, names, abort); },
         "user.getFriends&user=a%20b%23c%26d%2Be&limit=7"},
        {[&] { user_get_neighbours("x\r\nHost: evil", names, abort); },
         "user.getNeighbours&user=x%0D%0AHost%3A%20evil&limit=7"},
        {[&] { artist_get_similar("Guns N' Roses", names, abort); },
         "artist.getSimilar&artist=Guns%20N%27%20Roses&limit=13"},
        {[&] { track_get_similar("Simon & Garfunkel", "Mrs. Robinson", tracks, abort); },
         "track.getSimilar&track=Mrs.%20Robinson&artist=Simon%20%26%20Garfunkel"},
        {[&] { tag_get_top_tags(); }, "tag.getTopTags"},
    };
    for (const row& r : rows) {
        size_t before = host_.http_calls().size();
        r.request();
        auto calls = host_.http_calls();
        // Exactly one new call is required before back() is read, so the URL compared belongs to
        // this row's request.
        ASSERT_EQ(calls.size(), before + 1) << r.url;
        EXPECT_EQ(calls.back().verb, "GET");
        EXPECT_EQ(calls.back().url, base + r.url + key);
    }
    EXPECT_EQ(tracks.size(), 0u);
    EXPECT_TRUE(host_.console_lines().empty());
}

TEST_F(FeedUrlTest, LimitsAreReadWhenTheRequestIsMade) {
    answer_all("");
    abort_callback_dummy abort;
    std::vector<std::string> names;
    // Two limits in one test show that the value is not kept from the first request.
    for (unsigned limit : {3u, 50u}) {
        cfg_social_feed_limit = limit;
        user_get_friends("u", names, abort);
        EXPECT_EQ(urls().back(), std::string(feed_base) + "/2.0/?method=user.getFriends&user=u&limit=" +
                                     std::to_string(limit) + "&api_key=" + feed_key);
    }
}

TEST_F(FeedUrlTest, EndpointBaseTrailingSlashIsDropped) {
    // With the slash kept, the URL would contain "//2.0/". SetUp has already set this variable,
    // and scoped_env saves only the value it found first, so TearDown still restores the one from
    // before the test.
    env_.set("MIXDRIFT_ENDPOINT_BASE", "http://127.0.0.1:8080/");
    deployment_reload();
    answer_all("");
    EXPECT_EQ(tag_get_top_tags(), "");
    EXPECT_EQ(urls().at(0),
              std::string("http://127.0.0.1:8080/2.0/?method=tag.getTopTags&api_key=") + feed_key);
}

TEST_F(FeedUrlTest, WithoutValidApiKeyNothingIsRequested) {
    // A usable reply stands ready, so a request sent in spite of the bad key would return "rock"
    // and be recorded.
    answer_all(lfm("<toptags><tag><name>rock</name></tag></toptags>"));
    // The last three keys fail for different reasons: upper-case hex digits, 31 characters instead
    // of 32, and a final g that is no hex digit.
    for (const char* bad : {"", "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef0123456789abcde",
                            "0123456789abcdef0123456789abcdeg"}) {
        env_.set("MIXDRIFT_API_KEY", bad);
        deployment_reload();
        // Clearing the console lets each key be checked for its own two lines, one from loved
        // tracks and one from top tags.
        host_.clear_console();
        abort_callback_dummy abort;
        feed_tracks tracks;
        user_get_loved_tracks("u", tracks, abort);
        EXPECT_EQ(tag_get_top_tags(), "");
        EXPECT_EQ(tracks.size(), 0u);
        const std::vector<std::string> expected(
            2, "foo_mixdrift: no valid Last.fm API key: set MIXDRIFT_API_KEY or api_key in "
               "foo_mixdrift.conf");
        EXPECT_EQ(host_.console_lines(), expected) << bad;
    }
    EXPECT_TRUE(host_.http_calls().empty());
}

}  // namespace
}  // namespace mxd::test
