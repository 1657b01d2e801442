// Every job class once: its progress texts in order, the requests it makes, the playlist it
// fills and how it is handed to the host.
#include <gtest/gtest.h>

#include <functional>

#include "jobs/multi_user_jobs.h"
#include "jobs/similarity_jobs.h"
#include "jobs/single_feed_jobs.h"
#include "unit/jobs/jobs_test_fixture.h"

namespace mxd::test::jobtest {
namespace {

// Sets up the data that the whole case table depends on: a library of six tracks and one canned
// reply per request. The replies overlap between users and artists, so changing a single entry
// here can alter the expected playlists of several cases.
class JobClassesTest : public JobsTest {
protected:
    void SetUp() override {
        // gtest calls just this override, so the base set-up has to be called explicitly, before
        // add and replies are used.
        JobsTest::SetUp();
        // The first element spells out std::pair to fix the list's element type; the plain braces
        // after it convert to that type.
        for (const auto& [title, artist] : {std::pair{"One", "A"},
                                            {"Two", "B"},
                                            {"Three", "C"},
                                            {"Four", "D"},
                                            {"Five", "E"},
                                            {"Six", "F"}})
            add(title, artist);
        // "Missing" by Z is not in the library, so it must never reach a playlist, not even with
        // bob's count of 100. Alice's loved list names "Two" twice to show that duplicates
        // collapse. Neighbours come as bob, carol and friends as carol, bob, which makes the order
        // of processing visible in requests, texts and results. The third value in some entries is
        // the count by which merged charts are ranked.
        replies = {
            {"user.getTopTracks&user=alice&period=7day",
             track_reply("toptracks", {{"One", "A"}, {"Missing", "Z"}, {"Two", "B"}})},
            {"user.getLovedTracks&user=alice&limit=1000&page=1",
             loved_reply({{"Two", "B"}, {"One", "A"}, {"Two", "B"}})},
            {"user.getRecentTracks&user=alice&limit=500",
             recent_reply({{"Three", "C"}, {"One", "A"}})},
            {"tag.getTopTracks&tag=rock", track_reply("toptracks", {{"Four", "D"}, {"One", "A"}})},
            {"artist.getTopTracks&artist=E",
             track_reply("toptracks", {{"Five", "E"}, {"One", "A"}})},
            {"user.getNeighbours&user=alice&limit=10",
             names_reply("neighbours", "user", {"bob", "carol"})},
            {"user.getFriends&user=alice&limit=10",
             names_reply("friends", "user", {"carol", "bob"})},
            {"user.getTopTracks&user=bob&period=overall",
             track_reply("toptracks",
                         {{"One", "A", "5"}, {"Two", "B", "3"}, {"Missing", "Z", "100"}})},
            {"user.getTopTracks&user=carol&period=overall",
             track_reply("toptracks", {{"Two", "B", "4"}, {"Three", "C", "9"}})},
            {"user.getLovedTracks&user=bob&limit=1000&page=1",
             loved_reply({{"One", "A"}, {"Two", "B"}})},
            {"user.getLovedTracks&user=carol&limit=1000&page=1",
             loved_reply({{"Two", "B"}, {"Three", "C"}})},
            {"user.getRecentTracks&user=bob&limit=500", recent_reply({{"Four", "D"}})},
            {"user.getRecentTracks&user=carol&limit=500",
             recent_reply({{"Five", "E"}, {"Four", "D"}})},
            {"artist.getSimilar&artist=A&limit=10",
             names_reply("similarartists", "artist", {"B", "C"})},
            {"artist.getTopTracks&artist=B",
             track_reply("toptracks", {{"Two", "B", "10"}, {"Six", "F", "1"}})},
            {"artist.getTopTracks&artist=C",
             track_reply("toptracks", {{"Six", "F", "20"}, {"Three", "C", "2"}})},
            {"track.getSimilar&track=One&artist=A",
             track_reply("similartracks", {{"Two", "B"}, {"Missing", "Z"}, {"Three", "C"}})},
        };
    }
};

using make_job = std::function<service_ptr_t<threaded_process_callback>()>;

// One row of the table: how to build a job, and what a single run of it must leave behind in the
// host.
struct job_case {
    const char* label;
    // A factory rather than a finished job, because the table is initialised before any fixture
    // exists; the job is created only when its row runs.
    make_job make;
    std::string name;
    // Compared as a whole list, so an extra, missing or reordered request fails the row.
    strings requests;
    // Includes the "1/2: " style prefixes, which give the position of the user or artist and the
    // total.
    strings items;
    // Track titles in playlist order; entries the library lacks do not appear.
    strings result;
};

// Takes the arguments by value. The calls pass std::string rather than bare literals, so the
// stored types are strings.
template <class T, class... A>
make_job maker(A... args) {
    // Captures copies, so the factory stays valid after maker returns, and each call creates a new
    // job from the same arguments.
    return [=] { return service_ptr_t<threaded_process_callback>(service_new<T>(args...)); };
}

// Has to stay above the table, since objects in one source file are initialised in order and the
// rows copy this list.
const strings bob_carol = {"bob", "carol"};

// Merged top tracks add up the counts and sort downwards: bob gives One 5 and Two 3, carol gives
// Two 4 and Three 9, so the totals 9, 7 and 5 yield Three, Two, One. Similar artists work alike:
// Six gets 1 + 20 = 21, ahead of Two with 10 and Three with 2. Merged loved and recent tracks keep
// first-seen order instead, so bob before carol gives One, Two, Three, while carol before bob
// gives Two, Three, One. Only the summed cases expect S before R.
const job_case cases[] = {
    {"user top",
     maker<GenerateUserTopTracksPlaylist>(std::string("alice"), std::string("7day")),
     "'alice' Top Tracks",
     {"user.getTopTracks&user=alice&period=7day"},
     {Q, "Downloading Last.fm Top Tracks feed...", M, R},
     {"One", "Two"}},
    {"user loved",
     maker<GenerateUserLovedTracksPlaylist>(std::string("alice")),
     "'alice' Loved Tracks",
     {"user.getLovedTracks&user=alice&limit=1000&page=1"},
     {Q, "Downloading Last.fm Loved Tracks feed...", M, R},
     {"Two", "One"}},
    {"user recent",
     maker<GenerateUserRecentTracksPlaylist>(std::string("alice")),
     "'alice' Recent Tracks",
     {"user.getRecentTracks&user=alice&limit=500"},
     {Q, "Downloading Last.fm Recent Tracks feed...", M, R},
     {"Three", "One"}},
    {"tag top",
     maker<GenerateTagTopTracksPlaylist>(std::string("rock")),
     "'rock' Top Tracks",
     {"tag.getTopTracks&tag=rock"},
     {Q, "Downloading Last.fm Top Tracks feed...", M, R},
     {"Four", "One"}},
    {"artist top",
     maker<GenerateArtistTopTracksPlaylist>(std::string("E")),
     "'E' Top Tracks",
     {"artist.getTopTracks&artist=E"},
     {Q, "Downloading Last.fm Top Tracks feed...", M, R},
     {"Five", "One"}},
    {"neighbours top",
     maker<GenerateNeighboursTopTracksPlaylist>(std::string("alice"), std::string("overall")),
     "'alice' Neighbours Top Tracks",
     {"user.getNeighbours&user=alice&limit=10", "user.getTopTracks&user=bob&period=overall",
      "user.getTopTracks&user=carol&period=overall"},
     {Q, "Downloading Last.fm Neighbours feed...",
      "1/2: Downloading 'bob' Last.fm Top Tracks feed...", "1/2: Matching Tracks...",
      "2/2: Downloading 'carol' Last.fm Top Tracks feed...", "2/2: Matching Tracks...", S, R},
     {"Three", "Two", "One"}},
    {"friends top",
     maker<GenerateFriendsTopTracksPlaylist>(std::string("alice"), std::string("overall")),
     "'alice' Friends Top Tracks",
     {"user.getFriends&user=alice&limit=10", "user.getTopTracks&user=carol&period=overall",
      "user.getTopTracks&user=bob&period=overall"},
     {Q, "Downloading Last.fm Friends feed...",
      "1/2: Downloading 'carol' Last.fm Top Tracks feed...", "1/2: Matching Tracks...",
      "2/2: Downloading 'bob' Last.fm Top Tracks feed...", "2/2: Matching Tracks...", S, R},
     {"Three", "Two", "One"}},
    {"custom users top",
     maker<GenerateCustomUsersTopTracksPlaylist>(bob_carol, std::string("overall")),
     "Custom Users Top Tracks",
     {"user.getTopTracks&user=bob&period=overall", "user.getTopTracks&user=carol&period=overall"},
     {Q, "1/2: Downloading 'bob' Last.fm Top Tracks feed...", "1/2: Matching Tracks...",
      "2/2: Downloading 'carol' Last.fm Top Tracks feed...", "2/2: Matching Tracks...", S, R},
     {"Three", "Two", "One"}},
    {"neighbours loved",
     maker<GenerateNeighboursLovedTracksPlaylist>(std::string("alice")),
     "'alice' Neighbours Loved Tracks",
     {"user.getNeighbours&user=alice&limit=10", "user.getLovedTracks&user=bob&limit=1000&page=1",
      "user.getLovedTracks&user=carol&limit=1000&page=1"},
     {Q, "Downloading Last.fm Neighbours feed...",
      "1/2: Downloading 'bob' Last.fm Loved Tracks feed...", "1/2: Matching Tracks...",
      "2/2: Downloading 'carol' Last.fm Loved Tracks feed...", "2/2: Matching Tracks...", R},
     {"One", "Two", "Three"}},
    {"friends loved",
     maker<GenerateFriendsLovedTracksPlaylist>(std::string("alice")),
     "'alice' Friends Loved Tracks",
     {"user.getFriends&user=alice&limit=10", "user.getLovedTracks&user=carol&limit=1000&page=1",
      "user.getLovedTracks&user=bob&limit=1000&page=1"},
     {Q, "Downloading Last.fm Friends feed...",
      "1/2: Downloading 'carol' Last.fm Loved Tracks feed...", "1/2: Matching Tracks...",
      "2/2: Downloading 'bob' Last.fm Loved Tracks feed...", "2/2: Matching Tracks...", R},
     {"Two", "Three", "One"}},
    {"custom users loved",
     maker<GenerateCustomUsersLovedTracksPlaylist>(bob_carol),
     "Custom Users Loved Tracks",
     {"user.getLovedTracks&user=bob&limit=1000&page=1",
      "user.getLovedTracks&user=carol&limit=1000&page=1"},
     {Q, "1/2: Downloading 'bob' Last.fm Loved Tracks feed...", "1/2: Matching Tracks...",
      "2/2: Downloading 'carol' Last.fm Loved Tracks feed...", "2/2: Matching Tracks...", R},
     {"One", "Two", "Three"}},
    {"neighbours recent",
     maker<GenerateNeighboursRecentTracksPlaylist>(std::string("alice")),
     "'alice' Neighbours Recent Tracks",
     {"user.getNeighbours&user=alice&limit=10", "user.getRecentTracks&user=bob&limit=500",
      "user.getRecentTracks&user=carol&limit=500"},
     {Q, "Downloading Last.fm Neighbours feed...",
      "1/2: Downloading 'bob' Last.fm Recent Tracks feed...", "1/2: Matching Tracks...",
      "2/2: Downloading 'carol' Last.fm Recent Tracks feed...", "2/2: Matching Tracks...", R},
     {"Four", "Five"}},
    {"friends recent",
     maker<GenerateFriendsRecentTracksPlaylist>(std::string("alice")),
     "'alice' Friends Recent Tracks",
     {"user.getFriends&user=alice&limit=10", "user.getRecentTracks&user=carol&limit=500",
      "user.getRecentTracks&user=bob&limit=500"},
     {Q, "Downloading Last.fm Friends feed...",
      "1/2: Downloading 'carol' Last.fm Recent Tracks feed...", "1/2: Matching Tracks...",
      "2/2: Downloading 'bob' Last.fm Recent Tracks feed...", "2/2: Matching Tracks...", R},
     {"Five", "Four"}},
    {"custom users recent",
     maker<GenerateCustomUsersRecentTracksPlaylist>(strings{"carol"}),
     "Custom Users Recent Tracks",
     {"user.getRecentTracks&user=carol&limit=500"},
     {Q, "1/1: Downloading 'carol' Last.fm Recent Tracks feed...", "1/1: Matching Tracks...", R},
     {"Five", "Four"}},
    {"similar artists",
     maker<GenerateSimilarArtistsTopTracksPlaylist>(std::string("A")),
     "'A' Similar Artists Top Tracks",
     {"artist.getSimilar&artist=A&limit=10", "artist.getTopTracks&artist=B",
      "artist.getTopTracks&artist=C"},
     {Q, "Downloading Last.fm Similar Artists feed...",
      "1/2: Downloading 'B' Last.fm Top Tracks feed...", "1/2: Matching Tracks...",
      "2/2: Downloading 'C' Last.fm Top Tracks feed...", "2/2: Matching Tracks...", S, R},
     {"Six", "Two", "Three"}},
    {"similar tracks",
     maker<GenerateSimilarTracksPlaylist>(std::string("One"), std::string("A")),
     "'One' By 'A' Level 0 Similar Tracks",
     {"track.getSimilar&track=One&artist=A"},
     {Q, "Downloading Last.fm Similar Tracks feed...", M, R},
     {"Two", "Three"}},
};

// Runs the whole table against one host, whose records of requests, texts and jobs keep growing
// from row to row.
TEST_F(JobClassesTest, EachClassTextsRequestsAndPlaylist) {
    for (const job_case& c : cases) {
        // Adds the row's label to any failure message, as all rows share the same check lines.
        SCOPED_TRACE(c.label);
        // Emptied so that the size check below sees just the playlist made by this row.
        host_.playlists().clear();
        // The old index would point into the emptied list, so it goes back to meaning no active
        // playlist.
        host_.active_playlist = pfc_infinite;
        // Marks where this row's entries will begin. The first five rows make one request each, so
        // the sixth starts with 5 here and its checks skip those five.
        const size_t calls_before = host_.http_calls().size();
        const size_t items_before = host_.job_items().size();
        // The test host runs jobs synchronously, so the job has finished by the time the checks
        // below are reached.
        run(c.make());

        auto calls = requests();
        // Compares only the tail added by this row. The cast matches the signed offset type that
        // iterators use.
        EXPECT_EQ(strings(calls.begin() + static_cast<std::ptrdiff_t>(calls_before), calls.end()),
                  c.requests);
        auto items = host_.job_items();
        EXPECT_EQ(strings(items.begin() + static_cast<std::ptrdiff_t>(items_before), items.end()),
                  c.items);
        // Fatal, because the checks after it need an active playlist; a failure here also ends the
        // test for the remaining rows.
        ASSERT_EQ(host_.playlists().size(), 1u);
        EXPECT_EQ(active().name, c.name);
        EXPECT_EQ(active_titles(), c.result);
        EXPECT_TRUE(all_selected());

        // Copies the record: jobs() returns a temporary vector, so a reference into it would
        // dangle after this statement.
        const auto record = host_.jobs().back();
        EXPECT_EQ(record.title, "Generating Playlist...");
        // Compares the complete value, so one flag too many fails just like one too few.
        EXPECT_EQ(record.flags, 17u);
        // The window handle is a made-up constant that serves only for comparison, not as a real
        // window.
        EXPECT_EQ(record.parent, test_host::main_window());
        EXPECT_EQ(record.outcome, job_outcome::done);
        // Checked apart from the outcome, since the host records the completion call separately.
        EXPECT_TRUE(record.on_done_called);
    }
    // The job records are not cleared between rows, so the total must equal the 16 rows; a row
    // that started a second job would show up here.
    EXPECT_EQ(host_.jobs().size(), std::size(cases));
}

}  // namespace
}  // namespace mxd::test::jobtest
