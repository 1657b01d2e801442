/*
 * Drives the feed functions against a host whose HTTP service is absent, sends unusable replies,
 * breaks off mid-transfer or is aborted. A test installs a handler in host_, makes the calls, then
 * checks the output containers and the console lines. In these cases only the absent service
 * prints anything; an unusable reply gives an empty result, and an abort leaves as
 * exception_aborted while entries appended earlier stay.
 */
#include <gtest/gtest.h>

#include "unit/lastfm/feed_test_fixture.h"
#include "sdk/services/http_client.h"

namespace mxd::test {
namespace {

using namespace mxd::lastfm;
using strings = std::vector<std::string>;

const std::string two_tracks =
    lfm("<toptracks>" + nested_track("One", "A") + nested_track("Two", "B") + "</toptracks>");

class FeedFailureTest : public FeedTest {};

TEST_F(FeedFailureTest, NoHttpServicePrintsOneLinePerDownload) {
    host_.remove_service(http_client::class_guid);
    // The limit leaves room for several pages, so the single line expected from the loved tracks
    // call shows that a first page without tracks ends the paging.
    cfg_tracks_feed_limit = 5000;
    abort_callback_dummy abort;
    feed_tracks tracks;
    strings names;
    user_get_loved_tracks("u", tracks, abort);  // page 1 only
    user_get_friends("u", names, abort);
    EXPECT_EQ(tag_get_top_tags(), "");
    EXPECT_EQ(http_get_text("http://ws.test/x", abort), "");
    EXPECT_EQ(tracks.size(), 0u);
    EXPECT_TRUE(names.empty());
    // Four downloads were tried, one each for loved tracks, friends, top tags and the plain text,
    // so the same line is expected four times.
    EXPECT_EQ(host_.console_lines(), strings(4, "foo_mixdrift: unable to start http service"));
}

TEST_F(FeedFailureTest, UnusableRepliesYieldNothingSilently) {
    struct row {
        const char* what;
        http_answer answer;
    };
    // The last row carries a body that would parse into two tracks, which shows that a failed
    // transfer is judged by its result and not by its text. The "no lfm" row holds a good track
    // that is ignored because the root element is not lfm.
    const row rows[] = {
        {"error reply", {io_result::ok,
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"failed\">\n"
                         "<error code=\"6\">User not found</error></lfm>\n", 400}},
        {"html", {io_result::ok, "<html><body><h1>500 Internal Server Error</h1></body></html>", 500}},
        {"not xml", {io_result::ok, "Service temporarily unavailable. Please try again later.\n"}},
        {"empty", {io_result::ok, ""}},
        {"no lfm", {io_result::ok, "<toptracks>" + nested_track("One", "A") + "</toptracks>"}},
        {"transport failure", {io_result::failed, two_tracks, 0, "connection reset"}},
    };
    abort_callback_dummy abort;
    for (const row& r : rows) {
        host_.http_handler = [&r](const http_call&) { return r.answer; };
        feed_tracks tracks;
        user_get_top_tracks("u", "overall", tracks, abort);
        EXPECT_EQ(tracks.size(), 0u) << r.what;
        EXPECT_EQ(tag_get_top_tags(), "") << r.what;
    }
    EXPECT_TRUE(host_.console_lines().empty());
}

TEST_F(FeedFailureTest, BodyReadBeforeABrokenTransferIsStillRead) {
    // The connection broke inside the second track.
    std::string cut = two_tracks.substr(0, two_tracks.find("<name>Two") + 8);
    host_.http_handler = [&](const http_call&) {
        http_answer a{io_result::ok, cut};
        a.read_end = io_result::failed;
        return a;
    };
    abort_callback_dummy abort;
    EXPECT_EQ(http_get_text("http://ws.test/x", abort), cut);
    feed_tracks tracks;
    user_get_top_tracks("u", "overall", tracks, abort);
    EXPECT_EQ(tracks.titles, (strings{"One"}));
    EXPECT_TRUE(host_.console_lines().empty());
}

TEST_F(FeedFailureTest, ReplyIsReadWholeWhateverItsSize) {
    // The length is 5137 bytes, which is no multiple of 1024. The letters repeat every 26 bytes,
    // so a 1024-byte block lost or read twice would shift the text by 10 letters and fail the
    // comparison.
    std::string body(1024 * 5 + 17, 'x');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    answer_all(body);
    abort_callback_dummy abort;
    EXPECT_EQ(http_get_text("http://ws.test/x", abort), body);
}

TEST_F(FeedFailureTest, AbortPassesThroughAndKeepsEarlierPages) {
    cfg_tracks_feed_limit = 5000;
    abort_callback_impl abort;
    host_.http_handler = [&](const http_call& call) {
        // The signal comes while page 2 is being answered. Its reply is valid, yet its track must
        // not be appended, so one title remains after two requests.
        if (call.url.find("&page=2&") != std::string::npos) abort.abort();
        return http_answer{io_result::ok,
                           lfm("<lovedtracks totalPages=\"3\">" + nested_track("One", "A") +
                               "</lovedtracks>")};
    };
    feed_tracks tracks;
    EXPECT_THROW(user_get_loved_tracks("u", tracks, abort), exception_aborted);
    EXPECT_EQ(tracks.titles, (strings{"One"}));
    EXPECT_EQ(host_.http_calls().size(), 2u);

    // Signalled while the reply is read.
    host_.http_handler = [&](const http_call&) {
        http_answer a{io_result::ok, two_tracks};
        a.read_end = io_result::aborted;
        return a;
    };
    // Without the reset the signal from page 2 would still be set, and the next call would throw
    // before it reached the aborted read.
    abort.reset();
    EXPECT_THROW(artist_get_top_tracks("a", tracks, abort), exception_aborted);
    // Signalled before the request.
    abort.abort();
    strings names;
    EXPECT_THROW(user_get_friends("u", names, abort), exception_aborted);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(tracks.size(), 1u);
    EXPECT_TRUE(host_.console_lines().empty());
}

}  // namespace
}  // namespace mxd::test
