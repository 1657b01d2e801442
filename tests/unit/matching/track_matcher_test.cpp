/*
 * Checks how match_track() picks one library track for a query by title, artist, album, length,
 * track number, path and sort preference. The tests add rows through the fixture, build an index
 * from them and compare the location of the returned handle; rows have to be added before the
 * index is built. Small tables pin down one rule at a time in exact and partial mode, with the
 * console lines for misses and the copying of settings beside them. A larger test sends random
 * queries through both match_track() and reference_match(), a plain scan of every entry, and
 * expects the same track from each.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "matching/track_matcher.h"
#include "sdk/utf8.h"
#include "unit/matching/library_fixture.h"

namespace mxd::test {
namespace {

using TrackMatcher = library_fixture;

std::string path_of(const metadb_handle_ptr& h) { return h ? h->get_location() : "(none)"; }

// Odd preferences take the largest value and even ones the smallest: 1 and 2 by bitrate, 3 and 4
// by length, 5 and 6 by date. A non-empty path puts the copies whose location begins with it
// first.
match_settings preferring(unsigned preference, std::string path = "") {
    match_settings s;
    s.track_preference = preference;
    s.path_preference = std::move(path);
    return s;
}

// Leaves album, length and track number at their defaults, as for an entry that knows only title
// and artist.
track_query feed_entry(std::string title, std::string artist) {
    track_query q;
    q.title = std::move(title);
    q.artist = std::move(artist);
    return q;
}

TEST_F(TrackMatcher, ExactModeNeedsTitleAndArtist) {
    add({{"file:///b/yesterday", "YESTERDAY", "the beatles"},
         {"file:///o/yesterday", "Yesterday", "Other Band"},
         {"file:///b/help", "Help!", "The Beatles"},
         {"file:///j/joga", "Jo\xCC\x81ga", "BJÖRK"},  // decomposed accent
         {"file:///n/untitled", "", "Nobody"}});
    const library_index index = build();
    struct row {
        const char* title;
        const char* artist;
        const char* expected;
    };
    // Case and accent composition are ignored, but punctuation counts, so "Help" does not find
    // "Help!". An empty title is a key like any other: it finds the untitled track, and "Anything"
    // by the same artist does not.
    const row rows[] = {
        {"Yesterday", "The Beatles", "file:///b/yesterday"},
        {"yesterday", "OTHER BAND", "file:///o/yesterday"},
        {"Yesterday", "Someone Else", "(none)"},
        {"Yesterday (Remastered)", "The Beatles", "(none)"},
        {"Help", "The Beatles", "(none)"},
        {"Jóga", "Björk", "file:///j/joga"},
        {"", "nobody", "file:///n/untitled"},
        {"Anything", "Nobody", "(none)"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(path_of(match_track(feed_entry(r.title, r.artist), index, preferring(1))),
                  r.expected)
            << r.title << " / " << r.artist;
}

// Partial mode: the artist is the key, and a library title matches when the query title begins
// with it; titles that are prefixes of each other are all candidates.
TEST_F(TrackMatcher, PartialModeMatchesTitlePrefixes) {
    add({{"file:///y", "Yesterday", "The Beatles", 192},
         {"file:///yl", "Yesterday (Live)", "The Beatles", 320},
         {"file:///ys", "Yesterdays", "The Beatles", 999},
         {"file:///yes", "YES", "the beatles", 128},
         {"file:///other", "Yesterday", "Other", 500},
         {"file:///untitled", "", "Nameless", 100}});
    const library_index index = build(true);
    struct row {
        const char* title;
        const char* artist;
        unsigned preference;
        const char* expected;
    };
    // "Yesterday (Remastered)" begins with both "Yesterday" (192 kbps) and "YES" (128), so
    // preference 1 gives the first and 2 the second. "Yesterdays" has an s where the query has a
    // blank, so its 999 never counts. "Ye" is shorter than each title by that artist and finds
    // nothing, while an empty library title is a prefix of any query.
    const row rows[] = {
        {"Yesterday (Remastered)", "The Beatles", 1, "file:///y"},
        {"Yesterday (Remastered)", "The Beatles", 2, "file:///yes"},
        {"Yesterday", "the beatles", 1, "file:///y"},  // not the live version
        {"Yesterday (Live) 1965", "The Beatles", 1, "file:///yl"},
        {"yes", "The Beatles", 1, "file:///yes"},
        {"Ye", "The Beatles", 1, "(none)"},
        {"Anything at all", "Nameless", 1, "file:///untitled"},
        {"Yesterday", "Nobody", 1, "(none)"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(path_of(match_track(feed_entry(r.title, r.artist), index,
                                      preferring(r.preference))),
                  r.expected)
            << r.title << " / " << r.artist << " / " << r.preference;
}

TEST_F(TrackMatcher, EachTrackPreference) {
    add({{"file:///a", "Song", "Band", 320, 200, "", "1999"},
         {"file:///b", "song", "band", 128, 300, "", "2010"},
         {"file:///c", "SONG", "BAND", 192, 100, "", "2005"},
         // Best at everything, but by another artist.
         {"file:///x", "Song", "Other Band", 999, 999, "", "2099"}});
    const library_index index = build();
    // The three copies give each rule a clear answer: a has the highest bitrate and earliest date,
    // b the lowest bitrate, greatest length and latest date, c the shortest length. 0 and 7 lie
    // outside the six preferences and must still return a copy rather than nothing.
    const std::pair<unsigned, const char*> rows[] = {
        {1, "file:///a"}, {2, "file:///b"}, {3, "file:///b"}, {4, "file:///c"},
        {5, "file:///b"}, {6, "file:///a"}, {0, "file:///a"}, {7, "file:///a"},
    };
    for (auto [preference, expected] : rows)
        EXPECT_EQ(path_of(match_track(feed_entry("Song", "Band"), index, preferring(preference))),
                  expected)
            << preference;
}

TEST_F(TrackMatcher, PathPreferenceComesFirst) {
    add({{"file:///Music/Pref/x", "Song", "Band", 128},
         {"file:///other/y", "Song", "Band", 320},
         {"file:///music/pref/z", "Song", "Band", 192},
         {"file:///music/preferred/w", "Song", "Band", 256},
         // The accent composes with the e before it, so this path is under "café", not "cafe".
         {"file:///cafe\xCC\x81/v", "Song", "Band", 100},
         {"file:///CAFÉ/u", "Song", "Band", 90}});
    const library_index index = build();
    struct row {
        const char* path;
        unsigned preference;
        const char* expected;
    };
    const row rows[] = {
        {"file:///MUSIC/pref/", 1, "file:///music/pref/z"},
        {"file:///MUSIC/pref/", 2, "file:///Music/Pref/x"},
        {"file:///music/pref", 1, "file:///music/preferred/w"},
        {"", 1, "file:///other/y"},
        {"file:///nowhere/", 1, "file:///other/y"},
        {"file:///nowhere/", 2, "file:///CAFÉ/u"},
        {"file:///cafe", 2, "file:///CAFÉ/u"},
        {"file:///cafe", 1, "file:///other/y"},
        {"file:///café", 1, "file:///cafe\xCC\x81/v"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(path_of(match_track(feed_entry("Song", "Band"), index,
                                      preferring(r.preference, r.path))),
                  r.expected)
            << r.path << " / " << r.preference;
}

// A playlist entry with all five fields: a full match wins wherever it stands; otherwise album and
// length, then album, then the first copy by the artist.
TEST_F(TrackMatcher, AlbumAndLengthMarks) {
    // Bitrates fall from c1 to c5, so preference 1 considers them in this order. The copy by the
    // other artist has the highest bitrate and fits the first query in album, length and number,
    // but must never be returned.
    add({{"file:///c1", "Song", "Band", 320, 200, "X", "", "3"},
         {"file:///c2", "Song", "Band", 256, 150, "Y", "", "1"},
         {"file:///c3", "Song", "Band", 192, 200, "Y", "", "5"},
         {"file:///c4", "Song", "Band", 128, 200, "y", "", "7"},
         {"file:///c5", "Song", "Band", 100, 200, "Y", "", std::nullopt},
         {"file:///x", "Song", "Other", 999, 200, "Y", "", "7"}});
    const library_index index = build();
    struct row {
        const char* album;
        uint32_t length;
        uint32_t tracknumber;
        const char* expected;
    };
    // For Y, 200000 and 7, c1 matches by name only, c2 by album, c3 by album and length, and c4 is
    // the full match that beats them all. With number 9 there is no full match and c3 remains.
    // Queries give the length in milliseconds, rows in seconds.
    const row rows[] = {
        {"Y", 200000, 7, "file:///c4"},         // full match
        {"Y", 200000, no_value, "file:///c5"},  // no track number on either side
        {"Y", 200000, 9, "file:///c3"},         // length mark
        {"Y", 123, 7, "file:///c2"},            // album mark
        {"Z", 200000, 7, "file:///c1"},         // name mark
        {"", no_value, no_value, "file:///c1"},
    };
    for (const auto& r : rows) {
        track_query q = feed_entry("song", "BAND");
        q.album = r.album;
        q.length = r.length;
        q.tracknumber = r.tracknumber;
        EXPECT_EQ(path_of(match_track(q, index, preferring(1))), r.expected)
            << r.album << " / " << r.length << " / " << r.tracknumber;
    }
}

TEST_F(TrackMatcher, FeedEntryPrefersACopyWithoutAlbum) {
    // The query's empty album is compared like any other text, so the copies without an album earn
    // the album mark and beat "Greatest Hits" in spite of its 320 kbps. The preference then
    // decides only between 128 and 64.
    add({{"file:///album", "Song", "Band", 320, 200, "Greatest Hits"},
         {"file:///plain", "Song", "Band", 128},
         {"file:///plain-low", "Song", "Band", 64}});
    const library_index index = build();
    EXPECT_EQ(path_of(match_track(feed_entry("Song", "Band"), index, preferring(1))),
              "file:///plain");
    EXPECT_EQ(path_of(match_track(feed_entry("Song", "Band"), index, preferring(2))),
              "file:///plain-low");
}

TEST_F(TrackMatcher, UnmatchedConsoleLines) {
    add({{"file:///s", "Song", "Band"}});
    const library_index index = build();
    track_query with_album = feed_entry("T", "A");
    // The format specifier must reach the console unchanged, which fails if a name is ever used as
    // part of the format string.
    with_album.album = "Al%s";
    struct row {
        track_query query;
        const char* line;  // null: matched
    };
    const row rows[] = {
        {feed_entry("Song", "Artist"), "foo_mixdrift: unmatched: 'Artist' - '' - 'Song'"},
        {feed_entry("Other", "Band"), "foo_mixdrift: unmatched: 'Band' - '' - 'Other'"},
        {with_album, "foo_mixdrift: unmatched: 'A' - 'Al%s' - 'T'"},
        {feed_entry("", ""), "foo_mixdrift: unmatched: '' - '' - ''"},
        {feed_entry("song", "band"), nullptr},
    };
    // Both passes expect the same match results, so switching the output off may silence the line
    // but not change what is found.
    for (bool output : {true, false}) {
        match_settings settings = preferring(1);
        settings.output_unmatched = output;
        for (const auto& r : rows) {
            // Cleared for each query, so a line left by the one before cannot satisfy or spoil the
            // check.
            host.clear_console();
            metadb_handle_ptr found = match_track(r.query, index, settings);
            EXPECT_EQ(found.is_valid(), r.line == nullptr);
            if (output && r.line) {
                EXPECT_EQ(host.console_lines(), std::vector<std::string>{r.line});
            } else {
                EXPECT_TRUE(host.console_lines().empty()) << r.query.title;
            }
        }
    }
}

// The matcher works in the mode the index was built in, not the one the setting says now.
TEST_F(TrackMatcher, ModeFollowsTheIndex) {
    add({{"file:///y", "Yesterday", "The Beatles"}});
    library_index exact;
    exact.handles = host.all_tracks();
    build_library_index(exact);
    // Changed between the two builds, so the query on the exact index runs while the setting
    // already says partial. A matcher that read the setting would find "Yesterday" there too.
    cfg_partial_title_matches = true;
    library_index partial;
    partial.handles = host.all_tracks();
    build_library_index(partial);
    const track_query q = feed_entry("Yesterday (Remastered)", "The Beatles");
    EXPECT_EQ(path_of(match_track(q, exact, preferring(1))), "(none)");
    EXPECT_EQ(path_of(match_track(q, partial, preferring(1))), "file:///y");
}

TEST_F(TrackMatcher, SettingsAreACopy) {
    cfg_path_preference = "file:///music/";
    cfg_track_preference = 4;
    cfg_output_unmatched = true;
    const match_settings s = match_settings::current();
    // Changed after the snapshot was taken; s must keep the old path, so a run that holds its own
    // settings is not affected halfway through.
    cfg_path_preference = "file:///changed/";
    EXPECT_EQ(s.path_preference, "file:///music/");
    EXPECT_EQ(s.track_preference, 4u);
    EXPECT_TRUE(s.output_unmatched);
}

// The rules applied literally to every entry, with the texts compared by stricmp_utf8: what the
// index's binary searches must agree with.
metadb_handle_ptr reference_match(const track_query& q, const library_index& index,
                                  const match_settings& s) {
    // Positions in the index, split by whether the path begins with the preferred one. An empty
    // preference is a prefix of every path, so all candidates then land in the first list.
    std::vector<size_t> preferred, others;
    for (size_t i = 0; i < index.size(); ++i) {
        // The index's sort order tells its mode. Sorted by artist means partial mode: the artist
        // must be equal and the title a prefix. Otherwise the title is the key and the artist must
        // be equal.
        std::string_view key = index.sorted_by_artist ? index.artists[i] : index.titles[i];
        if (stricmp_utf8(key, index.sorted_by_artist ? q.artist : q.title) != 0) continue;
        // The order of arguments matters: the query comes first and the library title is the
        // prefix. Swapped, "Ye" would match "Yesterday".
        bool name_ok = index.sorted_by_artist ? stricmp_utf8_partial(q.title, index.titles[i]) == 0
                                              : stricmp_utf8(index.artists[i], q.artist) == 0;
        if (!name_ok) continue;
        (stricmp_utf8_partial(index.paths[i], s.path_preference) == 0 ? preferred : others)
            .push_back(i);
    }
    // Orders ascending in every case; odd preferences get their descending order from the reversal
    // below.
    auto less = [&](size_t a, size_t b) {
        switch (s.track_preference) {
            case 1: case 2: return index.bitrates[a] < index.bitrates[b];
            case 3: case 4: return index.lengths[a] < index.lengths[b];
            default: return stricmp_utf8(index.dates[a], index.dates[b]) < 0;
        }
    };
    std::vector<size_t> list;
    for (auto* set : {&preferred, &others}) {
        // std::sort does not keep equal elements in order, so the result is defined only when no
        // two candidates share a sort value. The caller's library guarantees that.
        std::sort(set->begin(), set->end(), less);
        if (s.track_preference % 2 == 1) std::reverse(set->begin(), set->end());
        // Preferred copies go in front as a block, so the path outranks bitrate, length and date.
        list.insert(list.end(), set->begin(), set->end());
    }
    // Each mark keeps the first copy in list order that reaches its level. A stronger mark wins
    // even when it comes later, so a copy outside the preferred path with the right album beats a
    // preferred one that matches by name alone.
    std::optional<size_t> name_mark, album_mark, length_mark;
    for (size_t i : list) {
        if (!name_mark) name_mark = i;
        if (stricmp_utf8(index.albums[i], q.album) != 0) continue;
        if (!album_mark) album_mark = i;
        if (index.lengths[i] != q.length) continue;
        if (!length_mark) length_mark = i;
        if (index.tracknumbers[i] == q.tracknumber) return index.handles[i];
    }
    // Strongest mark first. With no candidates all three are empty and the result is an empty
    // handle.
    for (auto mark : {length_mark, album_mark, name_mark})
        if (mark) return index.handles[*mark];
    return {};
}

// Texts that differ in case, composition, script and by prefixes; every sort key unique, so each
// query has exactly one right answer.
TEST_F(TrackMatcher, AgreesWithTheRulesOnAMixedLibrary) {
    const std::vector<std::string> titles = {
        "Yesterday", "YESTERDAY", "Yesterday (Live)", "Yes", "yes", "Björk Song", "BJÖRK SONG",
        "Café",      "Cafe\xCC\x81", "",              "Straße", "STRASSE", "Strasse (Remix)", "Ωmega"};
    const std::vector<std::string> artists = {"The Beatles", "the beatles", "Björk", "BJO\xCC\x88RK",
                                              "", "Other"};
    const std::vector<std::string> albums = {"", "Help!", "HELP!", "Debut"};
    const std::vector<const char*> numbers = {nullptr, "1", "2"};
    // A fixed seed repeats the same library and queries on each run with the same toolchain, so a
    // failure can be reproduced.
    std::mt19937 rng(2024);
    // Both bounds are inclusive, hence n - 1. n must not be 0, or the subtraction wraps around to
    // a huge upper bound.
    auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    const size_t n = 240;
    std::vector<unsigned> ranks(n);
    std::iota(ranks.begin(), ranks.end(), 0u);
    // Returns a copy of the ranks 0 to 239 in a new order, so bitrate, length and date are each
    // unique but independent of one another.
    auto shuffled = [&] {
        std::shuffle(ranks.begin(), ranks.end(), rng);
        return ranks;
    };
    auto kbps = shuffled(), seconds = shuffled(), years = shuffled();
    for (size_t i = 0; i < n; ++i) {
        library_row r;
        const char* const folders[] = {"file:///Music/A/", "file:///other/", "file:///Cafe",
                                       "file:///cafe\xCC\x81/", "file:///caf\xC3\xA9/"};
        r.path = folders[pick(std::size(folders))] + std::to_string(i);
        r.title = titles[pick(titles.size())];
        r.artist = artists[pick(artists.size())];
        r.kbps = 64 + kbps[i];
        r.seconds = 100 + seconds[i];
        r.album = albums[pick(albums.size())];
        // Dates run from 1700 to 1939, all four digits, so comparing them as text gives the order
        // of the years.
        r.date = std::to_string(1700 + years[i]);
        if (const char* t = numbers[pick(numbers.size())]) r.tracknumber = t;
        add({r});
    }
    // The first two additions extend library titles and so can match in partial mode only. "Nope"
    // finds nothing in exact mode and at most an untitled track in partial mode.
    std::vector<std::string> query_titles = titles;
    query_titles.insert(query_titles.end(), {"Yesterday (Remastered)", "STRASSE (remix) 2", "Nope"});
    size_t matched = 0, compared = 0;
    for (bool by_artist : {false, true}) {
        const library_index index = build(by_artist);
        for (int k = 0; k < 80; ++k) {
            track_query q = feed_entry(query_titles[pick(query_titles.size())],
                                       artists[pick(artists.size())]);
            // The details come from a random track that need not fit the title and artist, so full
            // matches, single marks and albums that fit nothing all occur. Dropping the track
            // number half the time adds queries without one.
            if (pick(2)) {  // a playlist entry, its details taken from some library track
                size_t from = pick(index.size());
                q.album = index.albums[from];
                q.length = index.lengths[from];
                q.tracknumber = pick(2) ? index.tracknumbers[from] : no_value;
            }
            // Four paths and six preferences for each of 80 queries in two modes make 3840
            // comparisons, so more than 960 must find a track and at least one must not.
            for (const char* path : {"", "file:///music/a/", "file:///CAFE", "file:///café"})
                for (unsigned preference = 1; preference <= 6; ++preference) {
                    const match_settings s = preferring(preference, path);
                    metadb_handle_ptr expected = reference_match(q, index, s);
                    EXPECT_EQ(path_of(match_track(q, index, s)), path_of(expected))
                        << q.title << " / " << q.artist << " / " << q.album << " / " << preference
                        << " / " << path << (by_artist ? " / partial" : " / exact");
                    ++compared;
                    if (expected) ++matched;
                }
        }
    }
    // The data must exercise both outcomes for the comparison to mean anything.
    EXPECT_GT(matched, compared / 4);
    EXPECT_LT(matched, compared);
}

}  // namespace
}  // namespace mxd::test
