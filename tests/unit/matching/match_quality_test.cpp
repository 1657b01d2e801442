// Matching quality, exact against tolerant, on real spellings: the shared metadata suite (a feed
// spelling against the tag it should find, or a different recording that must not be found) and
// the entries of real Last.fm replies against a library that tags them as taggers do, with true
// negatives beside them (a live version, a remix, a different song with a shared prefix, the same
// title by another artist). Prints the table of docs/performance.md; nothing may be wrongly found.
// Reads ../shared/testdata at run time and skips, saying so, when it is absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "lastfm/feed_readers.h"
#include "matching/track_matcher.h"
#include "sdk/utf8.h"
#include "support/testdata.h"
#include "unit/matching/library_fixture.h"

namespace mxd::test {
namespace {

namespace fs = std::filesystem;

struct corpus_case {
    std::string title, artist;
    std::string expected;  // library path; empty: nothing may be found
};

struct corpus {
    std::vector<library_row> library;
    std::vector<corpus_case> cases;
    std::set<std::string> paths;
    size_t metadata_cases = 0;

    // Adds the track once per path.
    void track(const std::string& path, const std::string& title, const std::string& artist) {
        if (paths.insert(path).second) library.push_back({path, title, artist});
    }
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Suites whose cases name the same recording (the feed's spelling should find the tag), and
// those whose cases name another one (it must not).
struct suite {
    const char* file;
    enum { title, artist } field;
    bool same_recording;
};
const suite suites[] = {
    {"functions__remove-remastered.json", suite::title, true},
    {"functions__remove-version.json", suite::title, true},
    {"functions__remove-clean-explicit.json", suite::title, true},
    {"functions__replace-smart-quotes.json", suite::title, true},
    {"functions__remove-zero-width.json", suite::title, true},
    {"functions__replace-nbsp.json", suite::title, true},
    {"functions__remove-feature.json", suite::artist, true},
    {"functions__remove-live.json", suite::title, false},
    {"functions__fix-track-suffix.json", suite::title, false},
};

void add_metadata_suite(const fs::path& dir, corpus& c) {
    for (const suite& s : suites) {
        auto cases = nlohmann::json::parse(read_file(dir / s.file));
        for (const auto& one : cases) {
            const std::string given = one.at("funcParameter"), tag = one.at("expectedValue");
            if (given == tag) continue;
            // The library holds the suite's cleaned name; the feed asks for the raw one.
            // Each case has an artist (or a song) of its own, so cases never meet.
            const std::string other = std::string(s.field == suite::title ? "Artist " : "Song ") +
                                      std::to_string(c.metadata_cases);
            const std::string path = std::string("/suite/") + s.file + "/" + tag + "/" + other;
            if (s.same_recording) {
                c.track(path, s.field == suite::title ? tag : other,
                        s.field == suite::title ? other : tag);
            } else {
                // Fix-track-suffix only rewrites a remix or an edit; either way it is another
                // recording than the bare title.
                std::string bare = given.substr(0, given.find_first_of("(-") - 1);
                c.track("/suite/studio/" + bare + "/" + other, bare, other);
            }
            if (s.field == suite::title)
                c.cases.push_back({given, other, s.same_recording ? path : ""});
            else
                c.cases.push_back({other, given, path});
            ++c.metadata_cases;
        }
    }
}

// How the library tags entry i of a feed, and what the feed asking for it must find: the tagger's
// spellings in turn, and every fifth entry a true negative.
void add_feed_entry(size_t i, const std::string& title, const std::string& artist, corpus& c) {
    const std::string path = "/lastfm/" + std::to_string(i);
    switch (i % 10) {
        case 0: c.track(path, title + " - Remastered 2011", artist); break;
        case 1: c.track(path, title + " (feat. Guest Singer)", artist); break;
        case 2: c.track(path, title, artist + " feat. Guest Singer"); break;
        case 3:  // with "The " where the feed has none, without where it has
            c.track(path, title, artist.rfind("The ", 0) == 0 ? artist.substr(4) : "The " + artist);
            break;
        case 4: c.track(path, title + " (Live)", artist); c.cases.push_back({title, artist, ""}); return;
        case 5: c.track(path, title + " [Album Version]", artist); break;
        case 6: c.track(path, title + " (Remix)", artist); c.cases.push_back({title, artist, ""}); return;
        case 7: c.track(path, title + " Reprise", artist); c.cases.push_back({title, artist, ""}); return;
        case 8: c.track(path, title, artist + " Tribute Band"); c.cases.push_back({title, artist, ""}); return;
        default: c.track(path, title, artist); break;  // the same spelling: both find it
    }
    c.cases.push_back({title, artist, path});
}

size_t add_lastfm_replies(const fs::path& dir, corpus& c) {
    size_t entries = 0;
    std::set<std::string> seen;
    for (const char* file : {"pythonlastfm__user_getTopTracks_RJ_overall.xml",
                             "rockstar__user_getTopTracks_jnunemaker.xml",
                             "pythonlastfm__user_getLovedTracks_RJ.xml",
                             "rockstar__tag_getTopTracks_rock.xml",
                             "pythonlastfm__geo_getTopTracks_Japan_nonascii.xml"}) {
        std::string text = read_file(dir / file);
        xml::node top = xml::parse_document(text, "lfm");
        lastfm::feed_tracks feed;
        for (const char* list : {"toptracks", "lovedtracks", "tracks"})
            lastfm::read_track_items(xml::child(top, list), {}, 1000, feed);
        for (size_t i = 0; i < feed.size(); ++i)
            // A song in several replies is one song.
            if (seen.insert(utf8_fold_key(feed.titles[i]) + '\n' + utf8_fold_key(feed.artists[i]))
                    .second)
                add_feed_entry(entries++, feed.titles[i], feed.artists[i], c);
    }
    return entries;
}

struct tally {
    size_t found = 0, wrong = 0, missed = 0, rejected = 0;
};

tally run(const corpus& c, const library_index& index, bool tolerant) {
    match_settings s;
    s.tolerant_matching = tolerant;
    tally t;
    for (const corpus_case& q : c.cases) {
        track_query query;
        query.title = q.title;
        query.artist = q.artist;
        metadb_handle_ptr h = match_track(query, index, s);
        std::string got = h ? h->get_location() : "";
        if (q.expected.empty())
            (got.empty() ? t.rejected : t.wrong) += 1;
        else if (got == q.expected)
            ++t.found;
        else
            (got.empty() ? t.missed : t.wrong) += 1;
        if (tolerant && got.empty() && !q.expected.empty())
            std::printf("tolerant misses '%s' - '%s'\n", q.artist.c_str(), q.title.c_str());
        if (!got.empty() && got != q.expected)
            ADD_FAILURE() << (tolerant ? "tolerant" : "exact") << ": '" << q.artist << "' - '"
                          << q.title << "' found " << got << ", expected "
                          << (q.expected.empty() ? "nothing" : q.expected);
    }
    return t;
}

using MatchQuality = library_fixture;

TEST_F(MatchQuality, TolerantFindsMoreAndNothingWrong) {
    const std::string data = testdata_dir();
    if (data.empty()) GTEST_SKIP() << "shared test data not found (set MIXDRIFT_TESTDATA)";
    corpus c;
    add_metadata_suite(fs::path(data) / "metadata" / "web-scrobbler-metadata-filter", c);
    const size_t feed_entries = add_lastfm_replies(fs::path(data) / "lastfm", c);
    ASSERT_GT(c.metadata_cases, 50u);
    ASSERT_GT(feed_entries, 100u);
    add(c.library);
    const library_index index = build();
    const tally exact = run(c, index, false), tolerant = run(c, index, true);

    size_t positives = 0;
    for (const corpus_case& q : c.cases) positives += !q.expected.empty();
    std::printf("%zu cases (%zu from the metadata suite, %zu distinct Last.fm entries), %zu to be found, "
                "%zu true negatives; library of %zu tracks\n",
                c.cases.size(), c.metadata_cases, feed_entries, positives,
                c.cases.size() - positives, c.library.size());
    std::printf("| matching | found | wrongly found | missed | negatives rejected |\n");
    std::printf("|---|---|---|---|---|\n");
    for (auto [name, t] : {std::pair{"exact", exact}, std::pair{"tolerant", tolerant}})
        std::printf("| %s | %zu of %zu | %zu | %zu | %zu of %zu |\n", name, t.found, positives,
                    t.wrong, t.missed, t.rejected, c.cases.size() - positives);
    EXPECT_EQ(exact.wrong, 0u);
    EXPECT_EQ(tolerant.wrong, 0u);
    EXPECT_GT(tolerant.found, exact.found);
}

}  // namespace
}  // namespace mxd::test
