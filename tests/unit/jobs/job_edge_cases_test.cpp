// What the jobs do at the edges: playlist naming, repeats, sums, aborts, empty lists, settings.
#include <gtest/gtest.h>

#include <functional>

#include "jobs/multi_user_jobs.h"
#include "jobs/playcount_merge.h"
#include "jobs/similarity_jobs.h"
#include "jobs/single_feed_jobs.h"
#include "sdk/services/threaded_process.h"
#include "settings.h"
#include "unit/jobs/jobs_test_fixture.h"

namespace mxd::test::jobtest {
namespace {

using job_ptr = service_ptr_t<threaded_process_callback>;

// Wraps a new job in the base pointer that run() takes, so that lambdas making different job
// classes fit one std::function<job_ptr()> in the tables. The constructor runs here, so a setting
// it reads must be in place before the call.
template <class T, class... A>
job_ptr make(A&&... args) {
    return job_ptr(service_new<T>(std::forward<A>(args)...));
}

class JobEdgeTest : public JobsTest {};

// The rows share one list of playlists that grows as they run: the first two reuse index 1, the
// third adds index 2, the fourth adds index 3 and the fifth reuses it. Moving or dropping a row
// shifts the indexes of those after it.
TEST_F(JobEdgeTest, PlaylistFoundWithoutCaseOrCreatedAtTheEnd) {
    auto one = add("One", "A");
    auto two = add("Two", "B");
    auto old = add("Old", "C");
    replies["user.getTopTracks&user=alice&period=7day"] = track_reply("toptracks", {{"One", "A"}});
    replies["user.getTopTracks&user=alice&period=overall"] =
        track_reply("toptracks", {{"Two", "B"}});
    replies["tag.getTopTracks&tag=Queen"] = track_reply("toptracks", {{"Two", "B"}});
    replies["artist.getTopTracks&artist=Queen"] = track_reply("toptracks", {{"One", "A"}});
    // The stored name differs from "'alice' Top Tracks" in case only, so an exact comparison would
    // add a playlist instead of reusing index 1. The old track is unselected, so the selection
    // checked later has to come from the job.
    host_.playlists() = {{"Other", {old}, {false}}, {"'ALICE' top tracks", {old}, {false}}};

    struct row {
        bool prefix;
        std::function<job_ptr()> job;
        size_t index;
        std::string name;
        strings titles;
    };
    const row rows[] = {
        // Reused under its own spelling; every period goes to the same playlist.
        {false,
         [] { return make<GenerateUserTopTracksPlaylist>("alice", "7day"); },
         1,
         "'ALICE' top tracks",
         {"One"}},
        {false,
         [] { return make<GenerateUserTopTracksPlaylist>("alice", "overall"); },
         1,
         "'ALICE' top tracks",
         {"Two"}},
        {true,
         [] { return make<GenerateUserTopTracksPlaylist>("alice", "7day"); },
         2,
         "lfm: 'alice' Top Tracks",
         {"One"}},
        // A tag and an artist written the same way share one playlist.
        {false,
         [] { return make<GenerateTagTopTracksPlaylist>("Queen"); },
         3,
         "'Queen' Top Tracks",
         {"Two"}},
        {false,
         [] { return make<GenerateArtistTopTracksPlaylist>("Queen"); },
         3,
         "'Queen' Top Tracks",
         {"One"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Set before r.job(), as the prefix is part of the name looked for: with it on, neither
        // playlist there matches and a third is added.
        cfg_prefix_lfm = r.prefix;
        run(r.job());
        EXPECT_EQ(host_.active_playlist, r.index);
        EXPECT_EQ(active().name, r.name);
        EXPECT_EQ(active_titles(), r.titles);
        EXPECT_TRUE(all_selected());
    }
    ASSERT_EQ(host_.playlists().size(), 4u);
    EXPECT_EQ(host_.playlists()[0].name, "Other");
    EXPECT_EQ(host_.playlists()[0].items, metadb_handle_list{old});
}

TEST_F(JobEdgeTest, RepeatsLeaveTheFirstAndOtherCopiesOfASongStay) {
    auto song = add("Song", "Band");
    auto feat = add("Song", "Band feat. X", "other");
    auto other = add("Other", "Band");
    // The fourth and fifth entries repeat the first and second. Keeping the last copy of each
    // instead of the first would put the "feat. X" track in front.
    replies["tag.getTopTracks&tag=t"] = track_reply("toptracks", {{"Other", "Band"},
                                                                  {"Song", "Band"},
                                                                  {"Song", "Band feat. X"},
                                                                  {"Other", "Band"},
                                                                  {"Song", "Band"}});
    run(make<GenerateTagTopTracksPlaylist>("t"));
    EXPECT_EQ(active().items, (metadb_handle_list{other, song, feat}));
}

TEST_F(JobEdgeTest, PlayCountsAreSummedAcrossUsersAndWithinOne) {
    for (const char* t : {"X", "Y", "Z"}) add(t, "A");
    // The counts make each addition matter. Without the sum across users X would have at most 7
    // and fall behind Y's 10; without the sum of carol's two entries Z would have at most 6 and
    // fall behind too.
    replies["user.getTopTracks&user=bob&period=7day"] =
        track_reply("toptracks", {{"X", "A", "5"}, {"Y", "A", "10"}});
    replies["user.getTopTracks&user=carol&period=7day"] =
        track_reply("toptracks", {{"Z", "A", "6"}, {"X", "A", "7"}, {"Z", "A", "5"}});
    run(make<GenerateCustomUsersTopTracksPlaylist>(strings{"bob", "carol"}, "7day"));
    // X 5 + 7, Z 6 + 5, Y 10.
    EXPECT_EQ(active_titles(), (strings{"X", "Z", "Y"}));
}

// The merge keeps one 32-bit sum per distinct track, at the index the track has in the list.
// Adding a known track changes its sum in place and leaves the order alone until
// sort_by_playcount().
TEST_F(JobEdgeTest, MergeSumsWrapAndEqualSumsKeepTheOrderReached) {
    metadb_handle_list h;
    for (const char* t : {"a", "b", "c", "d", "e"}) h.push_back(add(t, "A"));
    metadb_handle_list tracks;
    playcount_merge merge(tracks);
    merge.add(h[0], 0);
    merge.add(h[1], 10);
    // The 2 added below takes this sum past the top of uint32_t: 4294967295 + 2 wraps to 1.
    // Nothing is clamped, so the track sorts behind those with 10 and ahead only of the one with
    // 0.
    merge.add(h[2], 0xFFFFFFFFu);
    merge.add(h[3], 10);
    merge.add(h[2], 2);
    merge.add(h[4], 4);
    merge.add(h[4], 8);
    EXPECT_EQ(tracks, (metadb_handle_list{h[0], h[1], h[2], h[3], h[4]}));
    merge.sort_by_playcount();
    // 4 + 8 puts h[4] first with 12. h[1] and h[3] both have 10 and stay in the order they were
    // first added, so the sort has to be stable.
    EXPECT_EQ(tracks, (metadb_handle_list{h[4], h[1], h[3], h[2], h[0]}));
    EXPECT_EQ(merge.sums(), (std::vector<uint32_t>{12, 10, 10, 1, 0}));
    // After the sort the merge still finds every track.
    merge.add(h[0], 20);
    // h[0] was last after the sort, so its 20 lands at index 4. That is now the highest sum, yet
    // h[4] with 12 stays in front: adding does not sort again.
    EXPECT_EQ(tracks.front(), h[4]);
    EXPECT_EQ(merge.sums()[4], 20u);
}

// The fixture raises the abort the moment the named item is shown, so each row picks the step that
// is under way when it comes. Both outcomes reach on_done, unlike a run that ends in an error.
TEST_F(JobEdgeTest, SingleFeedAbort) {
    add("One", "A");
    add("Two", "B");
    replies["user.getTopTracks&user=alice&period=7day"] =
        track_reply("toptracks", {{"One", "A"}, {"Two", "B"}});
    struct row {
        std::string abort_at;
        job_outcome outcome;
        strings titles;
    };
    const row rows[] = {
        // Seen inside the download: run ends, the playlist is still made active and emptied.
        {"Downloading Last.fm Top Tracks feed...", job_outcome::aborted, {}},
        // Matching is not interrupted.
        {M, job_outcome::done, {"One", "Two"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.abort_at);
        // Filled again for each row, so an empty list afterwards shows that the job cleared it.
        host_.playlists() = {{"'alice' Top Tracks", host_.all_tracks(), {true, true}}};
        abort_at_item = r.abort_at;
        run(make<GenerateUserTopTracksPlaylist>("alice", "7day"));
        EXPECT_EQ(host_.jobs().back().outcome, r.outcome);
        EXPECT_TRUE(host_.jobs().back().on_done_called);
        EXPECT_EQ(host_.active_playlist, 0u);
        EXPECT_EQ(active_titles(), r.titles);
        EXPECT_EQ(host_.job_items().back(), r.outcome == job_outcome::done ? R : r.abort_at);
    }
}

// An abort noticed between two users ends the loop but not the job: what was gathered is still
// sorted, stripped of repeats and reported as done.
TEST_F(JobEdgeTest, AbortAfterAUserKeepsTheUsersBeforeSorted) {
    for (const char* t : {"X", "Y", "Z"}) add(t, "A");
    replies["user.getTopTracks&user=u1&period=overall"] =
        track_reply("toptracks", {{"X", "A", "1"}});
    replies["user.getTopTracks&user=u2&period=overall"] =
        track_reply("toptracks", {{"Y", "A", "2"}});
    // u3 has the highest count, so Z would head the playlist if the loop went one user too far.
    replies["user.getTopTracks&user=u3&period=overall"] =
        track_reply("toptracks", {{"Z", "A", "3"}});
    // The abort comes as the matching of u2's tracks begins. That matching still completes, so Y
    // with 2 is included and sorts ahead of X with 1.
    abort_at_item = "2/5: Matching Tracks...";
    run(make<GenerateCustomUsersTopTracksPlaylist>(strings{"u1", "u2", "u3", "u4", "u5"},
                                                   "overall"));
    EXPECT_EQ(requests(), (strings{"user.getTopTracks&user=u1&period=overall",
                                   "user.getTopTracks&user=u2&period=overall"}));
    EXPECT_EQ(active_titles(), (strings{"Y", "X"}));
    auto items = host_.job_items();
    EXPECT_EQ(strings(items.end() - 3, items.end()), (strings{"2/5: Matching Tracks...", S, R}));
    EXPECT_EQ(host_.jobs().back().outcome, job_outcome::done);
}

// An abort inside a download of a loop ends the loop as the check after it would; the downloads
// before it (or outside any loop) end run with nothing gathered.
TEST_F(JobEdgeTest, AbortInsideADownload) {
    // The abort is raised in the HTTP handler through the object kept from the last item shown. A
    // request made before any item would find no such object, and the run would go on.
    for (const char* t : {"X", "Y", "Z", "W", "V"}) add(t, "A");
    replies["user.getTopTracks&user=u1&period=overall"] =
        track_reply("toptracks", {{"X", "A", "1"}, {"Y", "A", "2"}});
    replies["user.getTopTracks&user=u3&period=overall"] =
        track_reply("toptracks", {{"Z", "A", "9"}});
    replies["user.getLovedTracks&user=u1&limit=1000&page=1"] =
        loved_reply({{"X", "A"}, {"Y", "A"}, {"X", "A"}});
    replies["user.getNeighbours&user=alice&limit=10"] = names_reply("neighbours", "user", {"u1"});
    replies["artist.getSimilar&artist=A&limit=10"] =
        names_reply("similarartists", "artist", {"B", "C", "D"});
    replies["artist.getTopTracks&artist=B"] =
        track_reply("toptracks", {{"X", "A", "1"}, {"W", "A", "5"}});
    replies["track.getSimilar&track=Song&artist=Band"] =
        track_reply("similartracks", {{"X", "A"}, {"Y", "A"}, {"Z", "A"}});
    replies["track.getSimilar&track=X&artist=A"] = track_reply("similartracks", {{"V", "A"}});
    // One level makes the walk ask about X, Y and Z after the first reply. At 0 the request for Y
    // would never be made and its row would see no abort.
    cfg_similar_tracks_recursion_limit = 1;

    const strings users = {"u1", "u2", "u3"};
    struct row {
        const char* label;
        std::function<job_ptr()> job;
        std::string abort_in;
        job_outcome outcome;
        strings titles;
        strings last_items;
    };
    // The sorting item appears only for jobs that sum play counts; loved tracks and similar tracks
    // keep the order they came in. In the similar tracks row X has already brought V when the
    // request for Y is cut off, so V follows the first reply's X, Y, Z.
    const row rows[] = {
        {"summed users",
         [&] { return make<GenerateCustomUsersTopTracksPlaylist>(users, "overall"); },
         "user.getTopTracks&user=u2&period=overall",
         job_outcome::done,
         {"Y", "X"},
         {"2/3: Downloading 'u2' Last.fm Top Tracks feed...", S, R}},
        {"concatenated users",
         [&] { return make<GenerateCustomUsersLovedTracksPlaylist>(users); },
         "user.getLovedTracks&user=u2&limit=1000&page=1",
         job_outcome::done,
         {"X", "Y"},
         {"2/3: Downloading 'u2' Last.fm Loved Tracks feed...", R}},
        {"similar artists",
         [] { return make<GenerateSimilarArtistsTopTracksPlaylist>("A"); },
         "artist.getTopTracks&artist=C",
         job_outcome::done,
         {"W", "X"},
         {"2/3: Downloading 'C' Last.fm Top Tracks feed...", S, R}},
        {"similar tracks",
         [] { return make<GenerateSimilarTracksPlaylist>("Song", "Band"); },
         "track.getSimilar&track=Y&artist=A",
         job_outcome::done,
         {"X", "Y", "Z", "V"},
         {"1/1:2/3: Downloading 'Y' By 'A' Last.fm Similar Tracks feed...", M, R}},
        {"names download",
         [] { return make<GenerateNeighboursTopTracksPlaylist>("alice", "7day"); },
         "user.getNeighbours&user=alice&limit=10",
         job_outcome::aborted,
         {},
         {Q, "Downloading Last.fm Neighbours feed..."}},
        {"first similar tracks",
         [] { return make<GenerateSimilarTracksPlaylist>("Song", "Band"); },
         "track.getSimilar&track=Song&artist=Band",
         job_outcome::aborted,
         {},
         {Q, "Downloading Last.fm Similar Tracks feed..."}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        // With no playlist left over, active() fails unless the job makes one, so the aborted rows
        // also check that theirs is created.
        host_.playlists().clear();
        abort_at_request = r.abort_in;
        run(r.job());
        EXPECT_EQ(requests().back(), r.abort_in);  // nothing asked after it
        EXPECT_EQ(host_.jobs().back().outcome, r.outcome);
        EXPECT_EQ(active_titles(), r.titles);
        // The host's item list runs on from job to job, so only its tail belongs to this row.
        auto items = host_.job_items();
        const auto n = static_cast<std::ptrdiff_t>(r.last_items.size());
        EXPECT_EQ(strings(items.end() - n, items.end()), r.last_items);
    }
}

// Three ways to end up without names: none given, an ok reply without entries, and the error reply
// that "Nobody" gets because nothing is registered for it. Each still creates its playlist and
// goes through the closing steps.
TEST_F(JobEdgeTest, EmptyNameListsGiveAnEmptyActivePlaylist) {
    add("X", "A");
    replies["user.getNeighbours&user=alice&limit=10"] = lfm("<neighbours user=\"alice\"/>");
    struct row {
        std::function<job_ptr()> job;
        std::string name;
        strings items;
    };
    const row rows[] = {
        {[] { return make<GenerateCustomUsersTopTracksPlaylist>(strings{}, "7day"); },
         "Custom Users Top Tracks",
         {Q, S, R}},
        {[] { return make<GenerateNeighboursLovedTracksPlaylist>("alice"); },
         "'alice' Neighbours Loved Tracks",
         {Q, "Downloading Last.fm Neighbours feed...", R}},
        {[] { return make<GenerateSimilarArtistsTopTracksPlaylist>("Nobody"); },
         "'Nobody' Similar Artists Top Tracks",
         {Q, "Downloading Last.fm Similar Artists feed...", S, R}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const size_t before = host_.job_items().size();
        run(r.job());
        auto items = host_.job_items();
        EXPECT_EQ(strings(items.begin() + static_cast<std::ptrdiff_t>(before), items.end()),
                  r.items);
        EXPECT_EQ(active().name, r.name);
        EXPECT_TRUE(active().items.empty());
    }
}

// Both files carry the same title and artist, so the path preference has to decide. The loop tries
// both directions, since in a single one the expected copy might win just by its place in the
// library.
TEST_F(JobEdgeTest, MatcherSettingsAreTakenWhenTheJobIsMade) {
    add("Song", "Band", "preferred");
    add("Song", "Band", "elsewhere");
    replies["tag.getTopTracks&tag=t"] = track_reply("toptracks", {{"Song", "Band"}});
    const std::string a = "file:///preferred/";
    const std::string b = "file:///elsewhere/";
    for (const auto& [when_made, when_run] : {std::pair{a, b}, std::pair{b, a}}) {
        cfg_path_preference = when_made;
        // The preference has to be taken by the constructor; reading it during the run would pick
        // up when_run and give the other copy.
        auto job = make<GenerateTagTopTracksPlaylist>("t");
        cfg_path_preference = when_run;
        run(job);
        ASSERT_EQ(active().items.size(), 1u);
        EXPECT_EQ(std::string(active().items[0]->get_location()).rfind(when_made, 0), 0u);
    }
}

// The playlist service goes first: without threaded_process no job starts, and the lack of
// playlists would never be noticed.
TEST_F(JobEdgeTest, HostWithoutJobsOrPlaylists) {
    host_.remove_service(playlist_manager::class_guid);
    run(make<GenerateTagTopTracksPlaylist>("t"));
    ASSERT_EQ(host_.jobs().size(), 1u);
    EXPECT_FALSE(host_.jobs()[0].on_done_called);
    EXPECT_EQ(host_.jobs()[0].error, "the host offers no playlists");

    host_.remove_service(threaded_process::class_guid);
    run(make<GenerateTagTopTracksPlaylist>("t"));
    // The count still stands at the one job of the first run. The console holds a single line, so
    // the missing playlists were told through that job's error alone.
    EXPECT_EQ(host_.jobs().size(), 1u);
    EXPECT_EQ(host_.console_lines(), strings{"foo_mixdrift: unable to start background job"});
}

}  // namespace
}  // namespace mxd::test::jobtest
