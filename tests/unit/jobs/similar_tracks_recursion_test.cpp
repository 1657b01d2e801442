// The similar-tracks walk: level by level, with the counters of the whole queue.
#include <gtest/gtest.h>

#include "jobs/similarity_jobs.h"
#include "settings.h"
#include "unit/jobs/jobs_test_fixture.h"

namespace mxd::test::jobtest {
namespace {

// Every track here has the artist "x", so a title alone is enough to name a library track, a reply
// and an item text.
class SimilarTracksTest : public JobsTest {
protected:
    void similar(const std::string& title, const strings& titles) {
        std::vector<feed_entry> entries;
        for (const auto& t : titles) entries.push_back({t, "x"});
        replies["track.getSimilar&track=" + title + "&artist=x"] =
            track_reply("similartracks", entries);
    }
    // The level is set before the job is made. The result is the host's whole item list, so it
    // fits one call per test.
    strings run_similar(unsigned levels) {
        cfg_similar_tracks_recursion_limit = levels;
        run(service_ptr_t<threaded_process_callback>(
            service_new<GenerateSimilarTracksPlaylist>("Song", "x")));
        return host_.job_items();
    }
    // The counters read level/levels:position/queue length, so "1/1:2/3" is the second of three
    // queued tracks on the only level.
    static std::string fetching(const std::string& counters, const std::string& title) {
        return counters + ": Downloading '" + title + "' By 'x' Last.fm Similar Tracks feed...";
    }
};

const std::string first = "Downloading Last.fm Similar Tracks feed...";

TEST_F(SimilarTracksTest, LevelZeroMakesOneRequest) {
    for (const char* t : {"X", "Y"}) add(t, "x");
    similar("Song", {"X", "Y"});
    // Registered so that a walk going one level too far would show as a second request.
    similar("X", {"Y"});
    EXPECT_EQ(run_similar(0), (strings{Q, first, M, R}));
    EXPECT_EQ(requests(), strings{"track.getSimilar&track=Song&artist=x"});
    EXPECT_EQ(active().name, "'Song' By 'x' Level 0 Similar Tracks");
    EXPECT_EQ(active_titles(), (strings{"X", "Y"}));
}

// Song is in the library so that X's reply can bring it back; the starting track is not filtered
// out. The replies joined give X, Y, Z, P, Song, Q, X, and the last X is dropped as a repeat.
TEST_F(SimilarTracksTest, LevelOneExpandsTheFirstReplyAndTheSelectedTrackMayComeBack) {
    for (const char* t : {"Song", "X", "Y", "Z", "P", "Q"}) add(t, "x");
    similar("Song", {"X", "Y", "Z"});
    similar("X", {"P", "Song"});
    similar("Y", {"Q"});
    similar("Z", {"X"});
    similar("P", {"Y"});  // found on the last level: matched, never asked
    EXPECT_EQ(run_similar(1), (strings{Q, first, fetching("1/1:1/3", "X"), fetching("1/1:2/3", "Y"),
                                       fetching("1/1:3/3", "Z"), M, R}));
    EXPECT_EQ(requests(),
              (strings{"track.getSimilar&track=Song&artist=x", "track.getSimilar&track=X&artist=x",
                       "track.getSimilar&track=Y&artist=x", "track.getSimilar&track=Z&artist=x"}));
    EXPECT_EQ(active().name, "'Song' By 'x' Level 1 Similar Tracks");
    // The first reply, then what each of its entries brought, in that order; once each.
    EXPECT_EQ(active_titles(), (strings{"X", "Y", "Z", "P", "Song", "Q"}));
}

TEST_F(SimilarTracksTest, LevelTwoCountsFromTheStartOfTheQueueAndAsksRepeatsAgain) {
    // The replies of a1, a2 and a3 joined in order. a1 names itself, so it is queued a second
    // time.
    const strings level1 = {"b11", "a1", "b13", "b21", "b22", "b23", "b31", "b32", "b33"};
    for (const char* t : {"a1", "a2", "a3", "c1"}) add(t, "x");
    for (const auto& t : level1) add(t, "x");
    similar("Song", {"a1", "a2", "a3"});
    similar("a1", {"b11", "a1", "b13"});
    similar("a2", {"b21", "b22", "b23"});
    similar("a3", {"b31", "b32", "b33"});
    similar("b11", {"c1"});

    strings expected = {Q, first, fetching("1/2:1/3", "a1"), fetching("1/2:2/3", "a2"),
                        fetching("1/2:3/3", "a3")};
    // The three tracks of level one stay in the count: i = 0 gives 4/12 and i = 8 gives 12/12, the
    // 12 being 3 + 9.
    for (size_t i = 0; i < level1.size(); ++i)
        expected.push_back(fetching("2/2:" + std::to_string(i + 4) + "/12", level1[i]));
    expected.insert(expected.end(), {M, R});
    const strings items = run_similar(2);
    EXPECT_EQ(items, expected);
    EXPECT_EQ(items[5], fetching("2/2:4/12", "b11"));
    EXPECT_EQ(items[13], fetching("2/2:12/12", "b33"));

    auto asked = requests();
    // 1 + 3 + 9 requests. The titles without a registered reply get the error reply, which does
    // not stop the walk. a1 is asked at 1/3 and again at 5/12, yet appears once in the playlist.
    EXPECT_EQ(asked.size(), 13u);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "track.getSimilar&track=a1&artist=x"), 2);
    EXPECT_EQ(active_titles(), (strings{"a1", "a2", "a3", "b11", "b13", "b21", "b22", "b23", "b31",
                                        "b32", "b33", "c1"}));
}

}  // namespace
}  // namespace mxd::test::jobtest
