/*
 * Checks that an index built from host tracks keeps its parallel lists in step, in sorted order
 * and with matching fold keys. Tracks go into the fixture's host first; the build then takes their
 * handles and reorders them, so entry i of every list must describe handle i. Because the sort
 * moves entries, expectations are tied to a path or to the texts the index itself holds, not to
 * the order of adding. The last two tests need no index: they cover the parsing of track numbers
 * and the readers that take title and artist from a selection.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "unit/matching/library_fixture.h"
#include "sdk/utf8.h"

namespace mxd::test {
namespace {

using LibraryIndex = library_fixture;

// Every list entry agrees with the handle beside it, whatever the sort did.
TEST_F(LibraryIndex, FieldsOfEachTrack) {
    // A track as the host gets it, beside the values the index must hold for it. The track is
    // given as path, size in bytes, length in seconds and tags; the trailing true in one row makes
    // a track whose information cannot be read, so even its title must come out empty.
    struct row {
        track_spec track;
        std::string title, artist, album, date;
        uint32_t length_ms, tracknumber;
        double kbps;
    };
    // Bitrate is bytes * 8 / 1000 / seconds: 9600000 bytes over 240 s give 320. A length of 0
    // gives 0 instead of a division by zero, and 1000 bytes over 1.9999 s, about 4.0002, give
    // exactly 4. That length becomes 1999 ms, cut and not rounded up to 2000. A track number with
    // no leading digits is 0, while a missing field is no_value. Of two artist values the first
    // counts.
    const row rows[] = {
        {{"file:///m/a.mp3", 9600000, 240, {{"title", "Zed"}, {"artist", "A"}, {"album", "Al"},
                                            {"date", "1999"}, {"tracknumber", "07"}}},
         "Zed", "A", "Al", "1999", 240000, 7, 320},
        {{"file:///m/b.mp3", 5000, 0, {{"title", "Short"}, {"tracknumber", "3/12"}}},
         "Short", "", "", "", 0, 3, 0},
        {{"file:///m/c.mp3", 1000, 1.9999, {{"title", "Cut"}, {"tracknumber", "A1"}}},
         "Cut", "", "", "", 1999, 0, 4},
        {{"file:///m/d.mp3", 0, 10, {{"artist", "First"}, {"artist", "Second"}}},
         "", "First", "", "", 10000, no_value, 0},
        {{"file:///m/gone.mp3", 12345, 99, {{"title", "Hidden"}}, true},
         "", "", "", "", 0, no_value, 0},
        // Field names in any letter case, and names that only begin or end like one.
        {{"file:///m/e.mp3", 0, 0, {{"TiTlE", "Case"}, {"ARTIST", "Upper"}, {"Album", "Mixed"},
                                    {"DATE", "2001"}, {"TrackNumber", "9"}}},
         "Case", "Upper", "Mixed", "2001", 0, 9, 0},
        {{"file:///m/f.mp3", 0, 0, {{"titles", "x"}, {"tit", "x"}, {"t", "x"}, {"artists", "x"},
                                    {"albu", "x"}, {"dat", "x"}, {"trackn", "x"},
                                    {"tracknumbers", "5"}, {"", "x"}}},
         "", "", "", "", 0, no_value, 0},
    };
    for (const auto& r : rows) host.add_track(r.track);
    library_index index = build();
    ASSERT_EQ(index.size(), std::size(rows));
    for (auto* list : {&index.titles, &index.artists, &index.paths, &index.albums, &index.dates})
        EXPECT_EQ(list->size(), index.size());
    EXPECT_EQ(index.lengths.size(), index.size());
    EXPECT_EQ(index.bitrates.size(), index.size());
    EXPECT_EQ(index.tracknumbers.size(), index.size());
    EXPECT_EQ(index.keys.size(), index.size());
    EXPECT_EQ(index.name_keys.size(), index.size());
    std::string scratch;
    for (const auto& r : rows) {
        // The build sorts by title, so a row's index in the table says nothing about its place
        // here; the path does, and it is there even for the track without information.
        size_t i = position_of(index, r.track.path);
        ASSERT_LT(i, index.size()) << r.track.path;
        SCOPED_TRACE(r.track.path);
        EXPECT_EQ(index.paths[i], r.track.path);
        EXPECT_EQ(index.titles[i], r.title);
        EXPECT_EQ(index.artists[i], r.artist);
        EXPECT_EQ(index.albums[i], r.album);
        EXPECT_EQ(index.dates[i], r.date);
        EXPECT_EQ(index.lengths[i], r.length_ms);
        EXPECT_EQ(index.bitrates[i], r.kbps);
        EXPECT_EQ(index.tracknumbers[i], r.tracknumber);
        EXPECT_EQ(index.keys[i], utf8_fold_key(r.title));
        EXPECT_EQ(name_key(index, i, scratch), utf8_fold_key(r.artist));
    }
    // Tracks without a title (or without information) sort as the empty string: first.
    EXPECT_EQ(index.titles[0], "");
    // Three rows end up with an empty title (d, f and gone), so the first two places must both be
    // empty.
    EXPECT_EQ(index.titles[1], "");
    EXPECT_FALSE(index.sorted_by_artist);
}

TEST_F(LibraryIndex, OnePassUnderTheDatabaseLock) {
    for (int i = 0; i < 20; ++i)
        host.add_track({"file:///m/" + std::to_string(i), 1, 1, {{"title", std::to_string(i)}}});
    // Read after the tracks are added, so that the difference counts only what the build does.
    int before = host.lock_count();
    library_index index = build();
    // One lock for all twenty tracks, not one per track; the next check makes sure that no
    // information was read outside it.
    EXPECT_EQ(host.lock_count() - before, 1);
    EXPECT_EQ(host.unlocked_info_reads(), 0);
    EXPECT_EQ(index.size(), 20u);
}

TEST_F(LibraryIndex, WithoutTheLockServiceCopiesTheInformation) {
    // The host belongs to the fixture, which gtest makes anew for each test, so the service is
    // gone for this test only.
    host.remove_service(metadb::class_guid);
    add({{"file:///m/b", "B", "Artist", 192, 100, "Album", "2001", "4"},
         {"file:///m/a", "a", "Artist", 320, 100}});
    library_index index = build();
    ASSERT_EQ(index.size(), 2u);
    // Byte order would put "B" (0x42) before "a" (0x61); the folded order puts "a" first, and the
    // bitrates must move along with the titles.
    EXPECT_EQ(texts_of(index.titles), (std::vector<std::string>{"a", "B"}));
    EXPECT_EQ(index.bitrates, (std::vector<double>{320, 192}));
    EXPECT_EQ(index.albums[1], "Album");
    EXPECT_EQ(index.tracknumbers[1], 4u);
    EXPECT_EQ(host.lock_count(), 0);
}

TEST_F(LibraryIndex, EmptyLibrary) {
    library_index index = build();
    EXPECT_EQ(index.size(), 0u);
    EXPECT_TRUE(index.titles.empty() && index.artists.empty() && index.paths.empty() &&
                index.albums.empty() && index.dates.empty() && index.lengths.empty() &&
                index.bitrates.empty() && index.tracknumbers.empty() && index.keys.empty());
}

// The order of the fold keys is the order stricmp_utf8 gives, for texts whose letter case,
// composition and script vary; equal texts stand together.
TEST_F(LibraryIndex, SortOrderAgreesWithStricmp) {
    // Besides case and accents the list holds bytes that are not valid UTF-8 (a lone 0xFF and a
    // cut-off 0xC3), an empty text, and texts that are prefixes of others, such as Ab, Abb and
    // Abba.
    std::vector<std::string> titles = {
        "Abba",   "ABBA",        "abba",       "Björk",        "BJÖRK",  "bjork",  "straße",
        "STRASSE", "Strasse 2",  "Café",       "Cafe\xCC\x81", "CAFÉ",   "Émile",  "emile",
        "Ωmega",  "ωMEGA",       "zebra",      "Zebra!",       "",       "10",     "9",
        "日本",   "a\xFF",       "\xC3",       "İstanbul",     "istanbul", "ǅemal", "Ǆemal",
        "ﬁre",   "FIRE",        "Zoë",        "zoe",          "Ab",     "Abb",    "Abbaa"};
    std::vector<std::string> artists;
    // Stepping by 3 visits every title once because 3 does not divide the 35 titles. With a count
    // that is a multiple of 3 some titles would repeat and others be left out, and the count of
    // Abba spellings in the by-artist pass could no longer be relied on.
    for (size_t i = 0; i < titles.size(); ++i)  // a permutation of the titles
        artists.push_back(titles[(i * 3 + 5) % titles.size()]);
    std::vector<size_t> order(titles.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Adding in shuffled order keeps a build that does not sort from passing by luck; the fixed
    // seed repeats the same order on each run.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (size_t i : order)
        host.add_track({"file:///m/" + std::to_string(i), 1, 1,
                        {{"title", titles[i]}, {"artist", artists[i]}}});

    for (bool by_artist : {false, true}) {
        SCOPED_TRACE(by_artist ? "by artist" : "by title");
        library_index index = build(by_artist);
        EXPECT_EQ(index.sorted_by_artist, by_artist);
        // The sort text and the tie-breaking text swap roles with the flag, so one set of checks
        // serves both orders.
        const auto& key_texts = by_artist ? index.artists : index.titles;
        const auto& name_texts = by_artist ? index.titles : index.artists;
        std::string scratch;
        for (size_t i = 0; i < index.size(); ++i) {
            EXPECT_EQ(index.keys[i], utf8_fold_key(key_texts[i]));
            EXPECT_EQ(name_key(index, i, scratch), utf8_fold_key(name_texts[i]));
            // Compares all pairs, not just neighbours, so a disagreement between two distant
            // entries shows up too.
            for (size_t j = i + 1; j < index.size(); ++j) {
                int c = stricmp_utf8(key_texts[i], key_texts[j]);
                EXPECT_LE(c, 0) << key_texts[i] << " before " << key_texts[j];
                // Texts that compare equal are ordered by the other field.
                if (c == 0) {
                    EXPECT_LE(stricmp_utf8(name_texts[i], name_texts[j]), 0);
                }
            }
        }
        // Abba in any case stands as one run.
        std::vector<size_t> abba;
        for (size_t i = 0; i < index.size(); ++i)
            if (stricmp_utf8(key_texts[i], "abba") == 0) abba.push_back(i);
        ASSERT_EQ(abba.size(), 3u);
        // Three positions without a gap span two, as in 4, 5, 6. Abb and Abbaa must stay outside
        // the run.
        EXPECT_EQ(abba.back() - abba.front(), 2u);
    }
}

// Texts that are not ASCII are folded once and their repeats share the key: with thousands of
// them, some alike but for one letter, every entry still has its own text's key.
TEST_F(LibraryIndex, RepeatedTextsThatAreNotAsciiKeepTheirOwnKeys) {
    std::vector<std::string> texts;
    // The number makes each text distinct: "Café 0É", "Ночь 1é", "Café 2é". The last letter is
    // upper case for multiples of 3, so folding has work to do at both ends of the text.
    for (int i = 0; i < 3000; ++i)
        texts.push_back((i % 2 ? "Ночь " : "Café ") + std::to_string(i) + (i % 3 ? "é" : "É"));
    std::vector<size_t> order;
    // Each text goes in twice, which gives 6000 tracks.
    for (size_t i = 0; i < texts.size(); ++i) order.insert(order.end(), {i, i});
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    // Titles follow the shuffled order from the front and artists from the back, so each text also
    // occurs twice as an artist, usually beside a different title.
    for (size_t k = 0; k < order.size(); ++k)
        host.add_track({"file:///m/" + std::to_string(k), 1, 1,
                        {{"title", texts[order[k]]}, {"artist", texts[order[order.size() - 1 - k]]}}});

    for (bool by_artist : {false, true}) {
        SCOPED_TRACE(by_artist ? "by artist" : "by title");
        library_index index = build(by_artist);
        ASSERT_EQ(index.size(), order.size());
        const auto& key_texts = by_artist ? index.artists : index.titles;
        const auto& name_texts = by_artist ? index.titles : index.artists;
        std::string scratch;
        for (size_t i = 0; i < index.size(); ++i) {
            // ASSERT stops at the first wrong key; EXPECT could print thousands of failures.
            ASSERT_EQ(index.keys[i], utf8_fold_key(key_texts[i])) << i;
            ASSERT_EQ(name_key(index, i, scratch), utf8_fold_key(name_texts[i])) << i;
        }
    }
}

TEST_F(LibraryIndex, SearchKeyFollowsTheSettingAtBuildTime) {
    add({{"file:///1", "A title", "Z artist"}, {"file:///2", "Z title", "A artist"}});
    library_index by_title;
    by_title.handles = host.all_tracks();
    // Called without the second argument, unlike the fixture's build(), so that the setting
    // decides the order.
    build_library_index(by_title);
    cfg_partial_title_matches = true;
    library_index by_artist;
    by_artist.handles = host.all_tracks();
    build_library_index(by_artist);
    // Checked after the setting has changed: an index already built keeps the order it was built
    // with.
    EXPECT_FALSE(by_title.sorted_by_artist);
    EXPECT_EQ(texts_of(by_title.paths), (std::vector<std::string>{"file:///1", "file:///2"}));
    EXPECT_TRUE(by_artist.sorted_by_artist);
    EXPECT_EQ(texts_of(by_artist.paths), (std::vector<std::string>{"file:///2", "file:///1"}));
}

// Leading blanks and a sign are accepted and reading stops at the first character that is not an
// ASCII digit, so "3/12" is 3 and a full-width digit is 0. "-1" yields no_value, the same as a
// missing field, and 4294967296, one more than a uint32_t holds, yields 0.
TEST(TrackNumberTag, ReadAsDecimal) {
    struct row {
        const char* text;
        uint32_t value;
    };
    const row rows[] = {
        {"07", 7},     {"3/12", 3},  {"A1", 0},       {"", 0},          {"  12 ", 12},
        {"\t+4x", 4},  {"-", 0},     {"-1", no_value}, {"4294967296", 0}, {"１", 0},
    };
    for (const auto& r : rows) EXPECT_EQ(read_decimal(r.text), r.value) << '"' << r.text << '"';
}

TEST_F(LibraryIndex, SelectionReaders) {
    auto both = host.add_track({"file:///1", 1, 1,
                                {{"title", "T1"}, {"title", "T2"}, {"artist", "A1"}}});
    auto no_title = host.add_track({"file:///2", 1, 1, {{"artist", "A"}}});
    auto no_artist = host.add_track({"file:///3", 1, 1, {{"title", "T"}}});
    auto no_info = host.add_track({"file:///4", 1, 1, {{"title", "T"}, {"artist", "A"}}, true});
    struct row {
        metadb_handle_list handles;
        bool artist_found;
        bool both_found;
        const char* title;
        const char* artist;
    };
    // Only the first handle counts: with no_title or no_info in front, the complete track behind
    // it does not help. The title reader succeeds only when title and artist are both there.
    // Expected texts matter only where the flag is true.
    const row rows[] = {
        {{both, no_info}, true, true, "T1", "A1"},
        {{no_title, both}, true, false, "", "A"},
        {{no_artist}, false, false, "", ""},
        {{no_info, both}, false, false, "", ""},
        {{}, false, false, "", ""},
    };
    for (const auto& r : rows) {
        std::string artist, title, artist2;
        EXPECT_EQ(selection_artist(r.handles, artist), r.artist_found);
        if (r.artist_found) {
            EXPECT_EQ(artist, r.artist);
        }
        // Writes to a separate artist2, so a value left by the first reader cannot make this check
        // pass.
        EXPECT_EQ(selection_title_artist(r.handles, title, artist2), r.both_found);
        if (r.both_found) {
            EXPECT_EQ(title, r.title);
            EXPECT_EQ(artist2, r.artist);
        }
    }
    // Neither adding the tracks nor reading the selection may take the database lock.
    EXPECT_EQ(host.lock_count(), 0);
}

}  // namespace
}  // namespace mxd::test
