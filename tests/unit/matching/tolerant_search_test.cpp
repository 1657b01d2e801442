// The matcher's second search: only with the setting on, only when the exact search finds nothing,
// with the same preferences over what it finds.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "matching/track_matcher.h"
#include "unit/matching/library_fixture.h"

namespace mxd::test {
namespace {

using TolerantSearch = library_fixture;

// An empty handle becomes "(none)", so a miss can stand in the tables as an expected result like
// any location.
std::string path_of(const metadb_handle_ptr& h) { return h ? h->get_location() : "(none)"; }

// Only title and artist are filled in; album, length and track number keep the defaults of
// track_query.
track_query entry(std::string title, std::string artist) {
    track_query q;
    q.title = std::move(title);
    q.artist = std::move(artist);
    return q;
}

// Built by hand rather than read from the configuration, so each test states the settings it
// depends on. Preference 1, the default here, takes the highest bitrate and 2 the lowest.
match_settings tolerant(bool on, unsigned preference = 1, std::string path = "") {
    match_settings s;
    s.tolerant_matching = on;
    s.track_preference = preference;
    s.path_preference = std::move(path);
    return s;
}

const std::vector<library_row> collection = {
    {"file:///m/ace", "Ace of Spades", "Motörhead"},
    {"file:///s/hoppipolla", "Hoppípolla", "Sigur Rós"},
    {"file:///q/dont", "Don't Stop Me Now", "Queen"},
    {"file:///b/come", "Come Together - Remastered 2009", "The Beatles"},
    {"file:///d/lucky", "Get Lucky", "Daft Punk feat. Pharrell Williams"},
    {"file:///n/studio", "Nightswimming", "R.E.M."},
    {"file:///n/live", "Nightswimming (Live)", "R.E.M."},
    {"file:///l/only-live", "Heroes - Live", "David Bowie"},
    {"file:///s/garfunkel", "The Boxer", "Simon"},
};

TEST_F(TolerantSearch, FindsTheNearSpellingsOnlyWhenOn) {
    add(collection);
    const library_index index = build();
    struct row {
        const char* title;
        const char* artist;
        const char* found;  // with the setting on; with it off none of these is found
    };
    // "Nightswimming (Remastered)" loses its suffix and meets the studio title, while "(Live)"
    // stays part of the other copy's key. No copy of "The Boxer" is filed under "Simon &
    // Garfunkel", so the first credit, "simon", is tried and finds one; "Art Garfunkel & Simon"
    // has another first credit and finds nothing.
    const row rows[] = {
        {"Ace of Spades", "Motorhead", "file:///m/ace"},
        {"Hoppipolla", "Sigur Ros", "file:///s/hoppipolla"},
        {"Don\u2019t Stop Me Now", "Queen", "file:///q/dont"},
        {"Come Together", "The Beatles", "file:///b/come"},
        {"Get Lucky", "Daft Punk", "file:///d/lucky"},
        {"Nightswimming (Remastered)", "R.E.M.", "file:///n/studio"},  // never the live one
        {"Heroes", "David Bowie", "(none)"},                           // only a live copy
        {"The Boxer", "Simon & Garfunkel", "file:///s/garfunkel"},      // the first credit
        {"The Boxer", "Art Garfunkel & Simon", "(none)"},
    };
    // All rows share one index, so a tolerant index built for an earlier row must not affect a
    // later query with the setting off.
    for (const row& r : rows) {
        EXPECT_EQ(path_of(match_track(entry(r.title, r.artist), index, tolerant(false))), "(none)")
            << r.title;
        EXPECT_EQ(path_of(match_track(entry(r.title, r.artist), index, tolerant(true))), r.found)
            << r.title;
    }
}

TEST_F(TolerantSearch, ExactMatchesNeverTakeTheSecondSearch) {
    add(collection);
    // This copy shares its tolerant key with the studio one and has 320 kbps under a preference
    // for high bitrates. The studio path as the answer shows that near copies are not mixed in
    // with exact ones.
    add({{"file:///n/remaster", "Nightswimming (Remastered)", "R.E.M.", 320}});
    const library_index index = build();
    EXPECT_EQ(path_of(match_track(entry("Nightswimming", "r.e.m."), index, tolerant(true))),
              "file:///n/studio");
    EXPECT_EQ(path_of(match_track(entry("Ace of Spades", "Motörhead"), index, tolerant(true))),
              "file:///m/ace");
    // Must come before the "Motorhead" query: the two exact hits above ran with the setting on and
    // still left the tolerant index unbuilt.
    EXPECT_FALSE(index.tolerant.built());  // built for the first query that needs it
    EXPECT_EQ(path_of(match_track(entry("Ace of Spades", "Motorhead"), index, tolerant(true))),
              "file:///m/ace");
    EXPECT_TRUE(index.tolerant.built());
}

// The near copies go through the same path and track preferences as exact ones.
TEST_F(TolerantSearch, PreferencesChooseAmongNearCopies) {
    add({{"file:///flac/come", "Come Together (2019 Mix)", "The Beatles", 900},
         {"file:///mp3/come-128", "Come Together - Remastered", "The Beatles", 128},
         {"file:///flac/come-2009", "Come Together [Remastered 2009]", "Beatles", 1000},
         {"file:///mp3/come-320", "Come Together (Remastered)", "THE BEATLES", 320}});
    const library_index index = build();
    const track_query q = entry("Come Together", "The Beatles");
    EXPECT_EQ(path_of(match_track(q, index, tolerant(true, 1))), "file:///flac/come-2009");
    EXPECT_EQ(path_of(match_track(q, index, tolerant(true, 2))), "file:///mp3/come-128");
    EXPECT_EQ(path_of(match_track(q, index, tolerant(true, 2, "file:///flac"))),
              "file:///flac/come-2009");
}

TEST_F(TolerantSearch, PartialModeComparesTolerantTitlesAsPrefixes) {
    add(collection);
    const library_index index = build(true);
    // The prefix test runs one way: the query's key begins with "ace of spades", but the library's
    // live "Heroes" is longer than the query "Heroes".
    EXPECT_EQ(path_of(match_track(entry("Ace of Spades (Live)", "Motorhead"), index,
                                  tolerant(true))),
              "file:///m/ace");
    EXPECT_EQ(path_of(match_track(entry("Heroes", "David Bowie"), index, tolerant(true))),
              "(none)");
}

TEST_F(TolerantSearch, UnmatchedLineOnlyWhenBothSearchesFindNothing) {
    add(collection);
    const library_index index = build();
    match_settings s = tolerant(true);
    s.output_unmatched = true;
    host.clear_console();
    // The exact search misses here, so a line written before the second search had its turn would
    // show up.
    EXPECT_TRUE(match_track(entry("Ace of Spades", "Motorhead"), index, s));
    EXPECT_TRUE(host.console_lines().empty());
    EXPECT_FALSE(match_track(entry("Heroes", "David Bowie"), index, s));
    EXPECT_EQ(host.console_lines(),
              std::vector<std::string>{"foo_mixdrift: unmatched: 'David Bowie' - '' - 'Heroes'"});
}

// Jobs match on indexes of their own, but one index shared by two threads must stay safe when both
// need the tolerant index at the same moment: it is built once, under ThreadSanitizer too.
TEST_F(TolerantSearch, TwoThreadsNeedingTheIndexAtOnceBuildItOnce) {
    add(collection);
    const library_index index = build();
    std::atomic<int> ready{0};
    std::string found[2];
    // Each thread waits until both have arrived. Otherwise the first could finish, index built,
    // before the second starts. Each writes its own slot, read only after the joins.
    auto match = [&](int n) {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        found[n] = path_of(match_track(entry("Ace of Spades", "Motorhead"), index, tolerant(true)));
    };
    std::thread a(match, 0), b(match, 1);
    a.join();
    b.join();
    EXPECT_EQ(found[0], "file:///m/ace");
    EXPECT_EQ(found[1], "file:///m/ace");
}

}  // namespace
}  // namespace mxd::test
