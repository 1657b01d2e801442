/*
 * Feeds stored service replies from the shared test data through the feed functions and compares
 * entry counts, request counts and known names. A test calls serve() to make one file the answer
 * to all requests, then calls the feed function that matches it. Since the fake ignores the URL, a
 * paged feed gets the same file again for each page. Without the test data directory the tests are
 * skipped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "unit/lastfm/feed_test_fixture.h"
#include "support/testdata.h"

namespace mxd::test {
namespace {

using namespace mxd::lastfm;

// Binary mode keeps the bytes and line ends as stored. A file that cannot be opened gives an empty
// string, which is why serve() first checks that it exists.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FeedRealRepliesTest : public FeedTest {
protected:
    void SetUp() override {
        // The base set-up must come before the skip. TearDown runs for a skipped test too, and it
        // restores the settings from the copy saved here.
        FeedTest::SetUp();
        dir_ = testdata_dir();
        if (dir_.empty()) GTEST_SKIP() << "shared test data not found (set MIXDRIFT_TESTDATA)";
    }
    // Answers every request with the named reply.
    void serve(const char* file) {
        std::string path = dir_ + "/lastfm/" + file;
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        answer_all(read_file(path));
    }
    std::string dir_;
    abort_callback_dummy abort_;
};

TEST_F(FeedRealRepliesTest, TrackFeeds) {
    struct row {
        const char* file;
        std::function<void(feed_tracks&)> request;
        size_t entries;
        size_t requests;
        const char* first_title;
        const char* first_artist;
    };
    cfg_tracks_feed_limit = 1500;
    // The second row requests the same file four times and appends its 2 tracks on each pass,
    // hence 8 entries. A limit of 1500 is well above the entry counts listed, so it shortens none
    // of these feeds.
    const row rows[] = {
        {"pythonlastfm__user_getLovedTracks_RJ.xml",  // no totalPages: one page
         [&](feed_tracks& t) { user_get_loved_tracks("RJ", t, abort_); }, 49, 1, "Young", "Mokele"},
        {"rubylastfm__user_get_loved_tracks.xml",  // totalPages="4", served four times
         [&](feed_tracks& t) { user_get_loved_tracks("skr", t, abort_); }, 8, 4, "I Spy",
         "Mikhael Paskalev"},
        {"rubylastfm__user_get_loved_tracks_no_tracks.xml",
         [&](feed_tracks& t) { user_get_loved_tracks("x", t, abort_); }, 0, 1, nullptr, nullptr},
        {"rockstar__user_getRecentTracks_jnunemaker.xml",
         [&](feed_tracks& t) { user_get_recent_tracks("jnunemaker", t, abort_); }, 10, 1,
         "Airstream Song", "Miranda Lambert"},
        {"rubylastfm__artist_get_top_tracks.xml",
         [&](feed_tracks& t) { artist_get_top_tracks_with_playcounts("Cher", t, abort_); }, 50, 1,
         "Believe", "Cher"},
        {"rubylastfm__tag_get_top_tracks.xml",
         [&](feed_tracks& t) { tag_get_top_tracks("disco", t, abort_); }, 5, 1, "Stayin' Alive",
         "Bee Gees"},
        {"rubylastfm__track_get_similar.xml",
         [&](feed_tracks& t) { track_get_similar("Cher", "Believe", t, abort_); }, 5, 1,
         "Strong Enough", "Cher"},
        {"hortbot__error6_user_not_found.xml",
         [&](feed_tracks& t) { user_get_top_tracks("nobody", "overall", t, abort_); }, 0, 1, nullptr,
         nullptr},
    };
    for (const row& r : rows) {
        serve(r.file);
        size_t before = host_.http_calls().size();
        feed_tracks t;
        r.request(t);
        EXPECT_EQ(host_.http_calls().size() - before, r.requests) << r.file;
        EXPECT_EQ(t.size(), r.entries) << r.file;
        EXPECT_EQ(t.artists.size(), t.size()) << r.file;
        // The size check above does not stop the test, so front() is guarded against an empty
        // result.
        if (r.first_title && t.size() > 0) {
            EXPECT_EQ(t.titles.front(), r.first_title) << r.file;
            EXPECT_EQ(t.artists.front(), r.first_artist) << r.file;
        }
    }
}

TEST_F(FeedRealRepliesTest, PlayCountsAndNonAsciiTitles) {
    serve("rubylastfm__artist_get_top_tracks.xml");
    feed_tracks t;
    artist_get_top_tracks_with_playcounts("Cher", t, abort_);
    ASSERT_EQ(t.playcounts.size(), 50u);
    EXPECT_EQ(t.playcounts.front(), 104998u);
    // Titles come out as UTF-8, so the expected text is spelled in bytes: C3 A8 is e with a grave
    // accent, and E2 80 99 below is a curly apostrophe.
    EXPECT_NE(std::find(t.titles.begin(), t.titles.end(), "Dov'\xC3\xA8 L'amore"), t.titles.end());
    EXPECT_NE(std::find(t.titles.begin(), t.titles.end(), "You Haven\xE2\x80\x99t Seen the Last of Me"),
              t.titles.end());
}

TEST_F(FeedRealRepliesTest, NameFeedsAndTopTags) {
    // The stored reply does not depend on the limit in the URL, so the reader itself must stop
    // after 10 users.
    cfg_social_feed_limit = 10;
    serve("pythonlastfm__user_getFriends_RJ.xml");
    std::vector<std::string> friends;
    user_get_friends("RJ", friends, abort_);
    ASSERT_EQ(friends.size(), 10u);  // of 84
    EXPECT_EQ(friends.front(), "lobsterclaw");

    // This limit is above the 100 names expected, so the list is read to its end.
    cfg_similar_artists_feed_limit = 500;
    serve("pythonlastfm__artist_getSimilar_BonJovi.xml");
    std::vector<std::string> similar;
    artist_get_similar("Bon Jovi", similar, abort_);
    EXPECT_EQ(similar.size(), 100u);
    // The literal is split before the final e because e is a hex digit and would otherwise be
    // taken as part of the \xBC escape.
    EXPECT_NE(std::find(similar.begin(), similar.end(), "M\xC3\xB6tley Cr\xC3\xBC" "e"), similar.end());

    cfg_top_tags_feed_limit = 5;
    serve("rockstar__tag_getTopTags.xml");
    EXPECT_EQ(tag_get_top_tags(), "rock|seen live|alternative|indie|electronic");
}

}  // namespace
}  // namespace mxd::test
