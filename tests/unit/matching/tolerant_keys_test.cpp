// The tolerant keys as one table: pairs of spellings that must meet and pairs that must stay
// apart, for titles and artists. The shared metadata suite's cases are in match_quality_test.
#include <gtest/gtest.h>

#include <string>

#include "matching/tolerant_keys.h"

namespace mxd::test {
namespace {

enum field { title, artist };

struct key_case {
    field kind;
    const char* a;
    const char* b;
    bool same;
};

// clang-format off
const key_case cases[] = {
    // The five misses of a real collection.
    {artist, "Motorhead", "Motörhead", true},
    {artist, "Sigur Ros", "Sigur Rós", true},
    {title, "Don\u2019t Stop Me Now", "Don't Stop Me Now", true},
    {title, "Come Together", "Come Together - Remastered 2009", true},
    {artist, "Daft Punk", "Daft Punk feat. Pharrell Williams", true},
    // Characters.
    {artist, "Søren", "Soren", true},
    {artist, "Łódź", "lodz", true},
    {title, "ﬁre", "fire", true},                            // ligature
    {title, "\uFF2C\uFF4F\uFF56\uFF45", "love", true},      // full-width letters
    {title, "Str\u200Ding\u200B", "String", true},          // zero-width
    {title, "Track\u00A0field", "Track field", true},       // nbsp
    {title, "Track  \t field ", "track field", true},       // blanks collapse
    {title, "Rock \u2013 Roll", "Rock - Roll", true},       // dashes
    {title, "It\u2032s", "It`s", true},                     // prime and backtick
    {title, "Say \u201CHello\u201D", "Say \"Hello\"", true},
    {title, "Rock & Roll", "Rock and Roll", true},
    {title, "Rock&Roll", "rock and roll", true},
    {title, "Straße", "STRASSE", true},
    {title, "Cafe\u0301", "Café", true},
    // Versions of the same recording.
    {title, "Song (2011 Remaster)", "Song", true},
    {title, "Song [Remastered]", "Song", true},
    {title, "Song - 2011 - Remaster", "Song", true},
    {title, "Song (2009 Re-Mastered Digital Version)", "Song", true},
    {title, "Song (Single Version)", "Song", true},
    {title, "Song (Album Version)", "Song", true},
    {title, "Song (Radio Edit)", "Song", true},
    {title, "Song (Mono)", "Song", true},
    {title, "Song - Stereo Version", "Song", true},
    {title, "Song (Explicit)", "Song", true},
    {title, "Song [Clean]", "Song", true},
    {title, "Song (Bonus Track)", "Song", true},
    {title, "Song (feat. Someone)", "Song", true},
    {title, "Song feat. Someone (Remastered)", "Song", true},
    {title, "Song (with Someone)", "Song", true},
    {title, "Song - Live / Remastered", "Song - Live", true},
    {title, "Song (Live / Remastered)", "Song (Live)", true},
    // Other recordings stay apart.
    {title, "Song (Live)", "Song", false},
    {title, "Song - Live", "Song", false},
    {title, "Song - Live at Wembley", "Song", false},
    {title, "Song (Remix)", "Song", false},
    {title, "Song - Artist Remix", "Song", false},
    {title, "Song (Acoustic)", "Song", false},
    {title, "Song (Acoustic Version)", "Song", false},
    {title, "Song (Demo)", "Song", false},
    {title, "Song (Instrumental)", "Song", false},
    {title, "Song (Extended Edit)", "Song", false},
    {title, "Song (Edit)", "Song", false},
    {title, "Song (Rerecorded)", "Song", false},
    {title, "Song (Live) [Remastered]", "Song", false},
    {title, "Song Part 2", "Song", false},
    {title, "Song - With You", "Song", false},                // "with" in a title is words
    {title, "Remastered", "", false},                         // nothing but a suffix stays
    {title, "Yesterday", "Yesterdays", false},
    // Artists.
    {artist, "The Beatles", "Beatles", true},
    {artist, "Artist A [feat. Artist B]", "Artist A", true},
    {artist, "Artist A (ft. Artist B)", "Artist A", true},
    {artist, "Artist A featuring Artist B", "Artist A", true},
    {artist, "Artist A - with Artist B", "Artist A", true},
    {artist, "Simon and Garfunkel", "Simon & Garfunkel", true},
    {artist, "Simon & Garfunkel", "Simon", false},            // the whole name is the key
    {artist, "The The", "the the", true},
    {artist, "Theatre", "atre", false},
    {artist, "Florence with the Machine", "Florence", false}, // "with" only after a separator
};
// clang-format on

std::string key(field kind, const char* text) {
    std::string out;
    (kind == title ? tolerant_title_key : tolerant_artist_key)(text, out);
    return out;
}

TEST(TolerantKeys, SpellingsThatMeetAndOnesThatStayApart) {
    for (const key_case& c : cases) {
        std::string a = key(c.kind, c.a), b = key(c.kind, c.b);
        EXPECT_EQ(a == b, c.same) << "'" << c.a << "' -> '" << a << "', '" << c.b << "' -> '" << b
                                  << "'";
    }
}

TEST(TolerantKeys, FirstOfSeveralCreditedArtists) {
    const std::pair<const char*, const char*> credits[] = {
        {"Simon & Garfunkel", "simon"},
        {"Crosby, Stills, Nash & Young", "crosby"},
        {"Skrillex x Diplo", "skrillex"},
        {"Malcolm X", ""},
        {"Daft Punk", ""},
    };
    for (auto [artist, first] : credits)
        EXPECT_EQ(first_credited_artist(key(field::artist, artist)), first) << artist;
}

// Beyond any real name the suffix rules stand aside (removing a hostile file's suffixes one by
// one would take time growing with the square of its length).
TEST(TolerantKeys, HugeNamesKeepTheirSuffixes) {
    std::string huge = "Song";
    for (int i = 0; i < 20000; ++i) huge += " (Remastered)";
    EXPECT_EQ(key(title, huge.c_str()).size(), huge.size());
    EXPECT_EQ(key(title, "Song (Remastered)"), "song");
}

TEST(TolerantKeys, InvalidUtf8IsKeptNotLost) {
    EXPECT_EQ(key(title, "Caf\xE9 (Remastered)"), "caf\xE9");
    EXPECT_NE(key(title, "A\xFF"), key(title, "A"));
}

}  // namespace
}  // namespace mxd::test
