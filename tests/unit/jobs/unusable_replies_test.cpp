// A job none of whose downloads gave a usable reply leaves the playlist the user already had as
// it was; a reply the service really gave (an "ok" without items, or the items before a cut)
// still replaces it.
#include "unit/jobs/jobs_test_fixture.h"

#include <functional>

#include "jobs/multi_user_jobs.h"
#include "jobs/similarity_jobs.h"
#include "jobs/single_feed_jobs.h"
#include "sdk/services/http_client.h"

namespace mxd::test::jobtest {
namespace {

using job_ptr = service_ptr_t<threaded_process_callback>;

// The first three kinds and cut_before_items give the job nothing usable. The other two count as
// an answer, with one item or none.
enum class reply_kind { error, refused, html500, cut_before_items, cut_after_one, ok_empty };

// The feed element and the one item of a reply to the request.
std::pair<std::string, std::string> feed_and_item(const std::string& query) {
    // The neighbours job asks twice: this reply names u1, and the request for u1's top tracks then
    // gets the same kind of answer. rfind from position 0 matches only at the start of the query.
    if (query.rfind("user.getNeighbours", 0) == 0)
        return {"neighbours", "<user><name>u1</name></user>"};
    if (query.rfind("track.getSimilar", 0) == 0) return {"similartracks", nested_track("One", "A")};
    return {"toptracks", nested_track("One", "A", "3")};
}

// The reply as far as a cut before its closing "</lfm>".
std::string without_end(std::string reply) { return reply.substr(0, reply.size() - 6); }

http_answer answer(reply_kind kind, const std::string& query) {
    auto [feed, item] = feed_and_item(query);
    switch (kind) {
        case reply_kind::error:
            return {io_result::ok, unknown_reply, 404};
        case reply_kind::refused:
            return {io_result::failed, "", 0, "connection refused"};
        case reply_kind::html500:
            return {io_result::ok, "<html><body>Internal Server Error</body></html>", 500};
        // The first field is ok and the status 200, so neither of them tells that the reply is
        // incomplete; the failure is in the last field. The text stops inside a track's name,
        // before any item is whole.
        case reply_kind::cut_before_items:
            return {io_result::ok, without_end(lfm("<" + feed + "><track><name>On")), 200, "",
                    io_result::failed};
        // One whole item and the first half of its repeat, so the body ends early but has
        // something worth keeping.
        case reply_kind::cut_after_one:
            return {io_result::ok,
                    without_end(lfm("<" + feed + ">" + item + item.substr(0, item.size() / 2))),
                    200, "", io_result::failed};
        case reply_kind::ok_empty:
            return {io_result::ok, lfm("<" + feed + "/>")};
    }
    // Each of the six kinds returns inside the switch, so this is reached only by a value outside
    // the enum.
    return {};
}

class UnusableRepliesTest : public JobsTest {
protected:
    // Takes the place of the fixture's handler, so replies and abort_at_request have no effect
    // after this call. The kind is captured by value because the handler is used after the call
    // has returned.
    void answer_all(reply_kind kind) {
        host_.http_handler = [kind](const http_call& c) { return answer(kind, query_of(c.url)); };
    }
};

TEST_F(UnusableRepliesTest, OnlyARealAnswerReplacesTheExistingPlaylist) {
    auto old = add("Old", "Z");
    add("One", "A");
    struct job_kind {
        const char* label;
        std::function<job_ptr()> make;
        std::string name;
    };
    // One job with a single download, one that needs names before its feeds, and one that walks.
    // Each name has to equal the one the job builds, or the job would add a playlist instead of
    // finding the old one. The last name holds the level, so that row needs a recursion limit of
    // 0.
    const job_kind jobs[] = {
        {"single feed",
         [] { return job_ptr(service_new<GenerateUserTopTracksPlaylist>("alice", "7day")); },
         "'alice' Top Tracks"},
        {"multi-user",
         [] { return job_ptr(service_new<GenerateNeighboursTopTracksPlaylist>("alice", "7day")); },
         "'alice' Neighbours Top Tracks"},
        {"similar tracks",
         [] { return job_ptr(service_new<GenerateSimilarTracksPlaylist>("Song", "Band")); },
         "'Song' By 'Band' Level 0 Similar Tracks"},
    };
    struct row {
        reply_kind kind;
        const char* label;
        bool kept;
        strings titles;  // when not kept
    };
    const row rows[] = {
        {reply_kind::error, "error reply", true, {}},
        {reply_kind::refused, "no reply", true, {}},
        {reply_kind::html500, "HTML error page", true, {}},
        {reply_kind::cut_before_items, "cut before the first item", true, {}},
        {reply_kind::cut_after_one, "cut after the first item", false, {"One"}},
        {reply_kind::ok_empty, "ok without items", false, {}},
    };
    for (const job_kind& j : jobs) {
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(j.label) + ", " + r.label);
            // Every pair of job and reply starts from the same two playlists with "Other" active.
            // An active index of 0 afterwards therefore means that the job left the choice alone,
            // and 1 that it switched to its own playlist.
            host_.playlists() = {{"Other", {}, {}}, {j.name, {old}, {false}}};
            host_.active_playlist = 0;
            answer_all(r.kind);
            run(j.make());
            const auto record = host_.jobs().back();
            ASSERT_EQ(host_.playlists().size(), 2u);
            // A kept playlist is not made active either, and on_done is not called: the job ends
            // with an error that names the playlist.
            if (r.kept) {
                EXPECT_EQ(host_.playlists()[1].items, metadb_handle_list{old});
                EXPECT_EQ(host_.active_playlist, 0u);
                EXPECT_FALSE(record.on_done_called);
                EXPECT_EQ(record.error, "no usable reply from Last.fm; the playlist '" + j.name +
                                            "' is left as it was");
            } else {
                EXPECT_EQ(host_.active_playlist, 1u);
                EXPECT_EQ(active_titles(), r.titles);
                EXPECT_TRUE(record.on_done_called) << record.error;
            }
        }
    }
}

// With no playlist of that name there is no content to lose, so the job creates one and makes it
// active, but still reports the error. The name begins with a quote of its own, hence the doubled
// quote in the message.
TEST_F(UnusableRepliesTest, NewNameIsStillCreatedEmptyAndActive) {
    answer_all(reply_kind::error);
    run(job_ptr(service_new<GenerateTagTopTracksPlaylist>("nothing")));
    ASSERT_EQ(host_.playlists().size(), 1u);
    EXPECT_EQ(active().name, "'nothing' Top Tracks");
    EXPECT_TRUE(active().items.empty());
    EXPECT_EQ(host_.jobs().back().error,
              "no usable reply from Last.fm; the playlist ''nothing' Top Tracks' is created empty");
}

TEST_F(UnusableRepliesTest, OneUsableReplyAmongSeveralIsEnough) {
    auto old = add("Old", "Z");
    add("Two", "B");
    replies["user.getLovedTracks&user=u2&limit=1000&page=1"] = loved_reply({{"Two", "B"}});
    const std::string name = "Custom Users Loved Tracks";
    struct row {
        strings users;
        bool kept;
    };
    // The fixture answers every other request with an error reply.
    for (const row& r : {row{{"u1", "u2"}, false}, row{{"u1", "u3"}, true}}) {
        SCOPED_TRACE(r.users[1]);
        host_.playlists() = {{name, {old}, {false}}};
        run(job_ptr(service_new<GenerateCustomUsersLovedTracksPlaylist>(r.users)));
        // A kept playlist is not activated by the job, so the second row reads index 0 as the
        // first row left it.
        EXPECT_EQ(active_titles(), r.kept ? strings{"Old"} : strings{"Two"});
    }
}

// The names came, but every user's feed failed (or gave nothing the library has while another
// failed): emptying the playlist would only tell that the feeds failed.
TEST_F(UnusableRepliesTest, FailedFeedsAfterAUsableNamesListKeepThePlaylist) {
    auto old = add("Old", "Z");
    add("Two", "B");
    const std::string name = "'alice' Neighbours Top Tracks";
    struct row {
        std::string carol_reply;  // bob's feed fails in every row (the fixture answers an error)
        strings titles;           // of the filled playlist, when the job did not fail
        std::string error;        // empty when it did not
    };
    // The three downloads are the names list, bob's feed and carol's feed. In the first row both
    // feeds fail, giving 2 of 3. In the second only bob's does, but carol's track is not in the
    // library, so nothing is found. In the third one matched track is enough to fill the playlist
    // despite bob's failure.
    const row rows[] = {
        {"", {},
         "2 of 3 downloads from Last.fm failed and no track was found; the playlist '" + name +
             "' is left as it was"},
        {track_reply("toptracks", {{"Unowned", "Q", "3"}}), {},
         "1 of 3 downloads from Last.fm failed and no track was found; the playlist '" + name +
             "' is left as it was"},
        {track_reply("toptracks", {{"Two", "B", "3"}}), {"Two"}, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.carol_reply);
        // Assigns the whole map, so carol's reply from the row before is gone and an empty
        // carol_reply really means a failed feed.
        replies = {{"user.getNeighbours&user=alice&limit=10",
                    names_reply("neighbours", "user", {"bob", "carol"})}};
        if (!r.carol_reply.empty())
            replies["user.getTopTracks&user=carol&period=overall"] = r.carol_reply;
        host_.playlists() = {{name, {old}, {false}}};
        run(job_ptr(service_new<GenerateNeighboursTopTracksPlaylist>("alice", "overall")));
        if (r.error.empty())
            EXPECT_EQ(active_titles(), r.titles);
        else
            EXPECT_EQ(host_.playlists()[0].items, metadb_handle_list{old});
        // In the last row this expects an empty error: a failed feed goes unreported once a track
        // was found.
        EXPECT_EQ(host_.jobs().back().error, r.error);
    }
}

// Without the HTTP service no request can be made, which has the same effect on an existing
// playlist as replies that all fail. The cause is told by a single console line.
TEST_F(UnusableRepliesTest, NoHttpServiceKeepsThePlaylist) {
    auto old = add("Old", "Z");
    host_.remove_service(http_client::class_guid);
    host_.playlists() = {{"'alice' Loved Tracks", {old}, {false}}};
    run(job_ptr(service_new<GenerateUserLovedTracksPlaylist>("alice")));
    EXPECT_EQ(host_.playlists()[0].items, metadb_handle_list{old});
    EXPECT_EQ(host_.console_lines(), strings{"foo_mixdrift: unable to start http service"});
}

}  // namespace
}  // namespace mxd::test::jobtest
