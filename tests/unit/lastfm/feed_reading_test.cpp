/*
 * Checks how reply markup becomes titles, artists, play counts, names and the joined tag string.
 * Most tests set a cfg limit, install a canned reply and call a feed function, which appends
 * accepted items to the caller's container. The limit counts items examined, so a skipped item
 * uses up part of it. The loved tracks tests add paging: their handler builds a reply from the
 * page number in the URL, and the recorded URLs show where paging stopped.
 */
#include <gtest/gtest.h>

#include "lastfm/feed_readers.h"
#include "unit/lastfm/feed_test_fixture.h"

namespace mxd::test {
namespace {

using namespace mxd::lastfm;
using strings = std::vector<std::string>;

class FeedReadingTest : public FeedTest {
protected:
    abort_callback_dummy abort_;
};

// Four items: a track with two names, a good one, one without artist, another good one.
const std::string mixed_tracks =
    "<track><name>Twice</name><name>Twice</name><artist><name>X</name></artist></track>" +
    nested_track("One", "A") + "<track><name>Lonely</name></track>" + nested_track("Two", "B");

TEST_F(FeedReadingTest, SkippedItemsStillCountTowardsTheLimit) {
    answer_all(lfm("<toptracks>" + mixed_tracks + "</toptracks>"));
    struct row {
        unsigned limit;
        strings titles;
    };
    // With limit 3 the reader examines Twice, One and Lonely and accepts only One. Limit 4 also
    // reaches Two. Limit 1 is spent on the rejected first item, so nothing comes out.
    const row rows[] = {{0, {}}, {1, {}}, {3, {"One"}}, {4, {"One", "Two"}}, {500, {"One", "Two"}}};
    for (const row& r : rows) {
        cfg_tracks_feed_limit = r.limit;
        feed_tracks out;
        user_get_top_tracks("u", "overall", out, abort_);
        EXPECT_EQ(out.titles, r.titles) << r.limit;
        EXPECT_EQ(out.artists.size(), out.titles.size());
        EXPECT_TRUE(out.playcounts.empty());
    }
    EXPECT_EQ(host_.http_calls().size(), std::size(rows));  // limit 0 still asks
}

TEST_F(FeedReadingTest, NestedArtistNeedsExactlyOneName) {
    // T1 is dropped because its artist has text but no name element, T2 because the artist has two
    // names, and T3 because there are two artist elements. T4 shows that element names match in
    // either case and that entities are decoded. The last track has its one name and one artist
    // name, both empty, and is accepted as a pair of empty strings.
    answer_all(lfm("<similartracks>"
                   "<track><name>T1</name><artist>Plain</artist></track>"
                   "<track><name>T2</name><artist><name>A</name><name>B</name></artist></track>"
                   "<track><name>T3</name><artist><name>A</name></artist><artist/></track>"
                   "<TRACK><NAME>T4</NAME><Artist><Name>Upper &amp; Co</Name></Artist></TRACK>"
                   "<track><name/><artist><name></name></artist></track>"
                   "</similartracks>"));
    feed_tracks out;
    track_get_similar("a", "t", out, abort_);
    EXPECT_EQ(out.titles, (strings{"T4", ""}));
    EXPECT_EQ(out.artists, (strings{"Upper & Co", ""}));
}

TEST_F(FeedReadingTest, RecentTracksTakeTheArtistText) {
    // This feed takes the text directly inside the artist element. A nested name is not such text,
    // so "Nested" is kept with an empty artist, while the track without a name is dropped. Titles
    // and artists must stay the same length, because an entry is found by the same index in both.
    answer_all(lfm("<recenttracks user=\"u\">"
                   "<track nowplaying=\"true\"><artist mbid=\"m\">Now</artist><name>Playing</name></track>"
                   "<track><name>Nested</name><artist><name>N</name></artist></track>"
                   "<track><artist>NoName</artist></track>"
                   "<track><name>Done</name><artist>Then</artist></track>"
                   "</recenttracks>"));
    feed_tracks out;
    // Entries put in beforehand show that the reader appends and does not clear its output.
    out.titles = {"kept"};
    out.artists = {"kept"};
    user_get_recent_tracks("u", out, abort_);
    EXPECT_EQ(out.titles, (strings{"kept", "Playing", "Nested", "Done"}));
    EXPECT_EQ(out.artists, (strings{"kept", "Now", "", "Then"}));
}

TEST_F(FeedReadingTest, PlayCountsAreDecimalWithSign) {
    struct row {
        const char* element;  // the track's playcount markup
        uint32_t count;
    };
    // A missing, repeated or unreadable playcount gives 0 and the track stays in the list, so
    // counts remain aligned with titles. Values are clamped to the range of uint32_t: -5 becomes
    // 0, and the 23-digit number becomes 4294967295. Reading stops at the first character that is
    // not a digit, so " 7x" gives 7.
    const row rows[] = {
        {"<playcount>123</playcount>", 123},
        {"<playcount>+12</playcount>", 12},
        {"<playcount> 7x</playcount>", 7},
        {"<playcount>abc</playcount>", 0},
        {"<playcount/>", 0},
        {"", 0},
        {"<playcount>1</playcount><playcount>2</playcount>", 0},
        {"<playcount>-5</playcount>", 0},
        {"<playcount>4294967295</playcount>", 4294967295u},
        {"<playcount>99999999999999999999999</playcount>", 4294967295u},
    };
    std::string items;
    for (const row& r : rows)
        items += std::string("<track><name>t</name>") + r.element + "<artist><name>a</name></artist></track>";
    answer_all(lfm("<toptracks>" + items + "</toptracks>"));
    // Both play count variants read the same toptracks reply and must agree.
    for (int with_user = 0; with_user < 2; ++with_user) {
        feed_tracks out;
        if (with_user)
            user_get_top_tracks_with_playcounts("u", "7day", out, abort_);
        else
            artist_get_top_tracks_with_playcounts("a", out, abort_);
        // These stop the test on a wrong size, since the loop below indexes playcounts by row.
        ASSERT_EQ(out.playcounts.size(), std::size(rows));
        ASSERT_EQ(out.titles.size(), std::size(rows));
        for (size_t i = 0; i < std::size(rows); ++i)
            EXPECT_EQ(out.playcounts[i], rows[i].count) << rows[i].element;
    }
    // The variant without play counts accepts the same tracks but leaves playcounts empty, even
    // though the reply contains them.
    feed_tracks plain;
    artist_get_top_tracks("a", plain, abort_);
    EXPECT_EQ(plain.titles.size(), std::size(rows));
    EXPECT_TRUE(plain.playcounts.empty());
}

TEST(ReadDecimal, SignDigitsAndTheRest) {
    struct row {
        const char* text;
        int64_t value;
    };
    // Leading white space is skipped, then one optional sign must be followed directly by a digit,
    // so "- 5" and "++5" give 0. Leading zeros do not switch to octal. The last text is one more
    // than INT64_MAX and is held at that maximum instead of wrapping round.
    const row rows[] = {{"42", 42},      {"  \t\n42", 42}, {"+7", 7},     {"-7", -7},   {"3.9", 3},
                        {"12abc", 12},   {"", 0},          {"abc", 0},    {"+", 0},     {"- 5", 0},
                        {"++5", 0},      {"x5", 0},        {"007", 7},
                        {"9223372036854775808", INT64_MAX}};
    for (const row& r : rows) EXPECT_EQ(read_decimal(r.text), r.value) << r.text;
}

TEST_F(FeedReadingTest, NameFeedsAndTheirLimits) {
    cfg_social_feed_limit = 3;
    cfg_similar_artists_feed_limit = 2;
    // One reply holds three feeds, and each function must pick out its own element. Under limit 3,
    // friends examines f1, the user without a name and f2, and never gets to f3. In neighbours the
    // user with two names is dropped, which leaves n2. Under limit 2, similar artists takes s1 and
    // s2 and keeps the entry that was already there.
    answer_all(lfm("<friends><user><name>f1</name></user><user/><user><name>f2</name></user>"
                   "<user><name>f3</name></user></friends>"
                   "<neighbours><user><name>n1</name><name>n1</name></user><user><name>n2</name></user>"
                   "</neighbours>"
                   "<similarartists><artist><name>s1</name></artist><artist><name>s2</name></artist>"
                   "<artist><name>s3</name></artist></similarartists>"));
    strings friends, neighbours, similar{"kept"};
    user_get_friends("u", friends, abort_);
    user_get_neighbours("u", neighbours, abort_);
    artist_get_similar("a", similar, abort_);
    EXPECT_EQ(friends, (strings{"f1", "f2"}));
    EXPECT_EQ(neighbours, (strings{"n2"}));
    EXPECT_EQ(similar, (strings{"kept", "s1", "s2"}));
}

TEST_F(FeedReadingTest, TopTagsJoinAcceptedNamesOnly) {
    struct row {
        std::string tags;
        unsigned limit;
        const char* text;
    };
    // Separators go between accepted names only, so a nameless first tag leaves no leading bar. In
    // the second row limit 3 covers a, the empty tag and b, which gives "a|b" and leaves out c.
    const row rows[] = {
        {"<tag><count>1</count></tag><tag><name>rock</name></tag><tag><name>drum and bass</name></tag>",
         20, "rock|drum and bass"},
        {"<tag><name>a</name></tag><tag/><tag><name>b</name></tag><tag><name>c</name></tag>", 3, "a|b"},
        {"<tag><name>only</name></tag>", 20, "only"},
        {"<tag><name>a</name></tag>", 0, ""},
        {"", 20, ""},
    };
    for (const row& r : rows) {
        cfg_top_tags_feed_limit = r.limit;
        answer_all(lfm("<toptags>" + r.tags + "</toptags>"));
        EXPECT_EQ(tag_get_top_tags(), r.text) << r.tags;
    }
}

TEST_F(FeedReadingTest, FirstFeedElementOfLfmIsRead) {
    // Two toptracks elements stand side by side, and the second must be neither merged in nor
    // preferred.
    answer_all(lfm("<toptracks>" + nested_track("First", "A") + "</toptracks><toptracks>" +
                   nested_track("Second", "B") + "</toptracks>"));
    feed_tracks out;
    tag_get_top_tracks("t", out, abort_);
    EXPECT_EQ(out.titles, (strings{"First"}));
}

// Loved-tracks pages of 1000 entries; every 7th item of a page has no artist.
class LovedPagingTest : public FeedReadingTest {
protected:
    // The handler outlives this call, so it holds total_pages by value. It would answer pages
    // beyond total_pages just as readily, which means that paging too far shows up as extra URLs.
    // Of 1000 items 142 are multiples of 7, so a full page yields 858 entries.
    void serve_pages(int total_pages) {
        host_.http_handler = [total_pages](const http_call& call) {
            size_t at = call.url.find("&page=");
            // "&page=" has 6 characters, so at + 6 is the first digit, and stoi stops at the "&"
            // that follows the number.
            int page = std::stoi(call.url.substr(at + 6));
            std::string items;
            for (int i = 1; i <= 1000; ++i) {
                std::string title = "p" + std::to_string(page) + "-" + std::to_string(i);
                items += i % 7 == 0 ? "<track><name>" + title + "</name></track>"
                                    : nested_track(title, "A");
            }
            return http_answer{io_result::ok,
                               lfm("<lovedtracks user=\"u\" page=\"" + std::to_string(page) +
                                   "\" totalPages=\"" + std::to_string(total_pages) + "\">" + items +
                                   "</lovedtracks>")};
        };
    }
    // The URL asks for 1000 entries whatever cfg_tracks_feed_limit says; that setting only decides
    // how many items are examined and how many pages are requested.
    std::string page_url(int page) const {
        return std::string(feed_base) + "/2.0/?method=user.getLovedTracks&user=u&limit=1000&page=" +
               std::to_string(page) + "&api_key=" + feed_key;
    }
    std::vector<std::string> first_pages(int n) const {
        std::vector<std::string> pages;
        for (int p = 1; p <= n; ++p) pages.push_back(page_url(p));
        return pages;
    }
    // The URLs requested after the first `before` requests.
    std::vector<std::string> urls_since(size_t before) const {
        auto all = urls();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
};

TEST_F(LovedPagingTest, LimitCountsItemsExaminedAcrossPages) {
    struct row {
        unsigned limit;
        int total_pages;
        int pages_requested;
        size_t entries;  // 1/7 of the items examined are skipped
        const char* last;
    };
    // With limit 1500, page 1 gives 1000 - 142 = 858 entries and the first 500 items of page 2
    // give 500 - 71 = 429, together 1287. A limit of 1000 is used up exactly by page 1, so page 2
    // is not requested, while 1001 requests it for a single item. A totalPages of 0 still reads
    // page 1 and stops there.
    const row rows[] = {
        {0, 3, 1, 0, nullptr},
        {500, 3, 1, 500 - 71, "p1-500"},
        {1000, 3, 1, 1000 - 142, "p1-1000"},
        {1001, 3, 2, 1000 - 142 + 1, "p2-1"},
        {1500, 3, 2, 1000 - 142 + 500 - 71, "p2-500"},
        {5000, 3, 3, 3 * (1000 - 142), "p3-1000"},
        {5000, 0, 1, 1000 - 142, "p1-1000"},
    };
    for (const row& r : rows) {
        cfg_tracks_feed_limit = r.limit;
        serve_pages(r.total_pages);
        size_t before = host_.http_calls().size();
        feed_tracks out;
        user_get_loved_tracks("u", out, abort_);
        EXPECT_EQ(urls_since(before), first_pages(r.pages_requested)) << r.limit;
        EXPECT_EQ(out.size(), r.entries) << r.limit;
        EXPECT_EQ(out.artists.size(), r.entries);
        // The row with limit 0 has no last title, and calling back() on an empty vector would be
        // undefined.
        if (r.last) {
            EXPECT_EQ(out.titles.back(), r.last) << r.limit;
        }
    }
}

// A totalPages that is wrong or hostile: paging ends at the first page that holds no track, be it
// empty, an error reply or a failed download.
TEST_F(LovedPagingTest, APageWithoutTracksEndsThePaging) {
    // The pages hold at most 3 tracks, so this limit is never reached and cannot be what ends the
    // paging.
    cfg_tracks_feed_limit = 10000;
    struct row {
        const char* what;
        int full_pages;           // pages 1..full_pages hold 3 tracks
        const char* later_page;   // the reply to every later page; nullptr: a failed download
        int pages_requested;
    };
    // The page that ends the paging has itself been requested, so the expected number of requests
    // is full_pages + 1. The second row, for example, reads pages 1 and 2, stops at page 3 and
    // keeps 2 * 3 = 6 tracks.
    const row rows[] = {
        {"empty later pages", 1, "<lovedtracks page=\"2\" totalPages=\"100000\"></lovedtracks>", 2},
        {"later pages of items that are no tracks", 2,
         "<lovedtracks totalPages=\"100000\"><user><name>x</name></user></lovedtracks>", 3},
        {"an error reply", 1, "<error code=\"8\">Operation failed</error>", 2},
        {"a failed download", 1, nullptr, 2},
        {"page 1 empty", 0, "<lovedtracks totalPages=\"100000\"></lovedtracks>", 1},
    };
    for (const row& r : rows) {
        host_.http_handler = [&r](const http_call& call) {
            int page = std::stoi(call.url.substr(call.url.find("&page=") + 6));
            if (page <= r.full_pages) {
                std::string items;
                for (int i = 1; i <= 3; ++i)
                    items += nested_track("p" + std::to_string(page) + "-" + std::to_string(i), "A");
                return http_answer{io_result::ok,
                                   lfm("<lovedtracks totalPages=\"100000\">" + items + "</lovedtracks>")};
            }
            if (!r.later_page) return http_answer{io_result::failed, ""};
            return http_answer{io_result::ok, lfm(r.later_page)};
        };
        size_t before = host_.http_calls().size();
        feed_tracks out;
        user_get_loved_tracks("u", out, abort_);
        EXPECT_EQ(urls_since(before), first_pages(r.pages_requested)) << r.what;
        EXPECT_EQ(out.size(), static_cast<size_t>(3 * r.full_pages)) << r.what;
    }
}

TEST_F(LovedPagingTest, MissingTotalPagesMeansOnePage) {
    // The limit leaves room for more pages, so it is the absent attribute that stops the paging
    // after the first.
    cfg_tracks_feed_limit = 5000;
    answer_all(lfm("<lovedtracks user=\"u\">" + nested_track("Only", "A") + "</lovedtracks>"));
    feed_tracks out;
    user_get_loved_tracks("u", out, abort_);
    EXPECT_EQ(out.titles, (strings{"Only"}));
    EXPECT_EQ(urls(), (strings{page_url(1)}));
}

}  // namespace
}  // namespace mxd::test
