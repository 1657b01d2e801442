#include "matching/tolerant_keys.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <utility>

#include "sdk/utf8_loose.h"

namespace mxd {

namespace {

// Characters the loose fold leaves apart but people do not: every quote, prime and backtick is
// ', a few letters that are no base letter with a mark lose what makes them special, and line
// breaks are spaces. Sorted by code point. (Dashes, spaces and invisible characters the fold
// unifies already.)
constexpr std::array<std::pair<char32_t, char32_t>, 36> character_table{{
    {U'\t', U' '},      {U'\n', U' '},      {U'\r', U' '},      {U'"', U'\''},
    {U'`', U'\''},      {0x00B4, U'\''},    {0x00D8, U'o'},     {0x00F8, U'o'},
    {0x0110, U'd'},     {0x0111, U'd'},     {0x0126, U'h'},     {0x0127, U'h'},
    {0x0131, U'i'},     {0x0141, U'l'},     {0x0142, U'l'},     {0x0166, U't'},
    {0x0167, U't'},     {0x02B9, U'\''},    {0x02BA, U'\''},    {0x02BB, U'\''},
    {0x02BC, U'\''},    {0x02BD, U'\''},    {0x2018, U'\''},    {0x2019, U'\''},
    {0x201A, U'\''},    {0x201B, U'\''},    {0x201C, U'\''},    {0x201D, U'\''},
    {0x201E, U'\''},    {0x201F, U'\''},    {0x2032, U'\''},    {0x2033, U'\''},
    {0x2035, U'\''},    {0x2036, U'\''},    {0xFF02, U'\''},    {0xFF07, U'\''},
}};

char32_t map_character(char32_t c) noexcept {
    auto at = std::lower_bound(character_table.begin(), character_table.end(), c,
                               [](const auto& row, char32_t v) { return row.first < v; });
    return at != character_table.end() && at->first == c ? at->second : c;
}

// Words that credit further artists; "with" only where a credit is plain (in brackets or after
// " - "), since it is part of many names and titles.
constexpr std::string_view credit_words[] = {"feat", "feat.", "ft", "ft.", "featuring"};
constexpr std::string_view bracket_credit_words[] = {"feat", "feat.", "ft", "ft.", "featuring",
                                                     "with"};

// A version suffix names the same recording when all its words are from this table and one of
// them says what kind of version it is; numbers (years, "25th", 7') may stand among them.
struct version_word {
    std::string_view word;
    bool says_which;  // names the kind; the others only go with such a word ("version")
};
constexpr version_word version_words[] = {
    {"remaster", true}, {"remastered", true}, {"re-master", true}, {"re-mastered", true},
    {"remasters", true}, {"mono", true},      {"stereo", true},    {"explicit", true},
    {"clean", true},     {"radio", true},     {"single", true},    {"album", true},
    {"bonus", true},     {"deluxe", true},    {"expanded", true},  {"anniversary", true},
    {"original", true},  {"digital", false},  {"digitally", false}, {"version", false},
    {"edition", false},  {"box", false},      {"set", false},      {"lp", false},
    {"edit", false},     {"track", false},    {"&", false},        {"-", false},
};

template <size_t N>
bool is_one_of(std::string_view word, const std::string_view (&table)[N]) {
    return std::find(std::begin(table), std::end(table), word) != std::end(table);
}

bool is_number_word(std::string_view w) {
    size_t digits = 0;
    while (digits < w.size() && w[digits] >= '0' && w[digits] <= '9') ++digits;
    if (digits == 0) return false;
    std::string_view rest = w.substr(digits);
    return rest.empty() || rest == "'" || rest == "th" || rest == "st" || rest == "nd" ||
           rest == "rd" || rest == "s";
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string_view first_word(std::string_view s) {
    s = trim(s);
    return s.substr(0, s.find(' '));
}

bool names_same_recording(std::string_view part) {
    bool says_which = false, any = false;
    for (std::string_view rest = trim(part); !rest.empty();) {
        size_t space = rest.find(' ');
        std::string_view w = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view{} : trim(rest.substr(space));
        if (is_number_word(w)) continue;
        auto row = std::find_if(std::begin(version_words), std::end(version_words),
                                [&](const version_word& v) { return v.word == w; });
        if (row == std::end(version_words)) return false;
        says_which |= row->says_which;
        any = true;
    }
    return any && says_which;
}

// What is left of a suffix once its parts that name the same recording or credit artists are
// gone ("live / remastered" leaves "live"); empty when nothing is. Parts are split at '/'.
// with_credits: "with" credits artists here too.
std::string remaining_parts(std::string_view suffix, bool with_credits) {
    std::string kept;
    for (std::string_view rest = suffix; !rest.empty();) {
        size_t slash = rest.find('/');
        std::string_view part = trim(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        std::string_view w = first_word(part);
        bool credit = with_credits ? is_one_of(w, bracket_credit_words) : is_one_of(w, credit_words);
        if (part.empty() || credit || names_same_recording(part)) continue;
        if (!kept.empty()) kept += " / ";
        kept += part;
    }
    return kept;
}

// Spaces collapsed and trimmed, '&' a word of its own and the word "and" between two words
// written '&'. One pass, in place: most texts have no '&' and only get shorter.
void tidy_words(std::string& s) {
    if (s.find('&') != std::string::npos) {
        std::string spaced;
        spaced.reserve(s.size() + 4);
        for (char c : s) {
            if (c == '&')
                spaced += " & ";
            else
                spaced.push_back(c);
        }
        s.swap(spaced);
    }
    size_t w = 0;
    for (size_t r = 0; r < s.size(); ++r) {
        const char c = s[r];
        if (c == ' ') {
            if (w != 0 && s[w - 1] != ' ') s[w++] = ' ';
            continue;
        }
        // A word begins after " and ": that "and" stands between two words.
        if (w >= 5 && s[w - 1] == ' ' && s.compare(w - 5, 5, " and ") == 0) {
            s[w - 4] = '&';
            s[w - 3] = ' ';
            w -= 2;
        }
        s[w++] = c;
    }
    if (w > 0 && s[w - 1] == ' ') --w;
    s.resize(w);
}

// The first '(' or '[' at or after from; npos when there is none.
size_t find_open_bracket(const std::string& s, size_t from) {
    for (size_t i = from; i < s.size(); ++i)
        if (s[i] == '(' || s[i] == '[') return i;
    return std::string::npos;
}

// Whether the key may hold a suffix or a credit at all: most names hold none, and the rules
// below need not look at them.
bool may_have_suffix(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '(' || c == '[') return true;
        if (c == ' ' && i + 1 < s.size() && (s[i + 1] == '-' || s[i + 1] == 'f')) return true;
    }
    return false;
}

// Bracketed groups "(...)" and "[...]": dropped when they only name the same recording or credit
// artists, reduced to what names another recording otherwise. Unclosed brackets stay.
bool strip_brackets(std::string& s, bool versions) {
    bool changed = false;
    for (size_t open = 0; (open = find_open_bracket(s, open)) != std::string::npos;) {
        char close_char = s[open] == '(' ? ')' : ']';
        size_t close = s.find(close_char, open + 1);
        if (close == std::string::npos) break;
        std::string_view inner(s.data() + open + 1, close - open - 1);
        std::string kept;
        if (versions) {
            kept = remaining_parts(inner, true);
        } else if (!is_one_of(first_word(inner), bracket_credit_words)) {
            open = close + 1;
            continue;
        }
        if (kept == trim(inner)) {
            open = close + 1;
            continue;
        }
        std::string replacement = kept.empty() ? "" : std::string(1, s[open]) + kept + close_char;
        s.replace(open, close - open + 1, replacement);
        open += replacement.size();
        changed = true;
    }
    return changed;
}

// " feat. X" outside brackets: cut up to the next bracket or " - ", which may name a version.
bool strip_bare_credit(std::string& s) {
    for (size_t at = 0; (at = s.find(" f", at)) != std::string::npos; ++at) {
        std::string_view w = first_word(std::string_view(s).substr(at + 1));
        if (!is_one_of(w, credit_words)) continue;
        size_t end = find_open_bracket(s, at + 1);
        size_t dash = s.find(" - ", at + 1);
        end = std::min(end == std::string::npos ? s.size() : end,
                       dash == std::string::npos ? s.size() : dash);
        s.erase(at, end - at);
        return true;
    }
    return false;
}

// The first " - " whose whole rest only names the same recording (or credits artists) is cut
// there; one whose rest partly does keeps the other part ("- live / remastered" gives "- live").
// Artists (versions false) lose a credit after " - ", "with" included.
bool strip_dash_suffix(std::string& s, bool versions) {
    for (size_t dash = s.find(" - "); dash != std::string::npos; dash = s.find(" - ", dash + 1)) {
        if (dash == 0) continue;
        std::string_view suffix = trim(std::string_view(s).substr(dash + 3));
        std::string kept;
        if (versions)
            kept = remaining_parts(suffix, false);
        else if (!is_one_of(first_word(suffix), bracket_credit_words))
            kept = suffix;
        if (kept == suffix) continue;
        s.erase(dash + (kept.empty() ? 0 : 3));
        s += kept;
        return true;
    }
    return false;
}

void fold(std::string_view text, std::string& out) {
    out.clear();
    static const utf8_loose_folder folder(map_character);
    folder.append(text, out);
    tidy_words(out);
}

// true when the key changed.
// Names longer than any real one keep their suffixes: removing them one by one could take time
// that grows with the square of the length.
constexpr size_t longest_name_with_suffixes = 1024;

bool strip_suffixes(std::string& key, bool versions) {
    if (key.size() > longest_name_with_suffixes || !may_have_suffix(key)) return false;
    bool any = false;
    for (bool changed = true; changed;) {
        changed = strip_bare_credit(key);
        changed |= strip_brackets(key, versions);
        changed |= strip_dash_suffix(key, versions);
        any |= changed;
    }
    if (any) tidy_words(key);
    return any;
}

}  // namespace

// A name that is nothing but a suffix stays itself.
void tolerant_title_key(std::string_view title, std::string& out) {
    fold(title, out);
    if (strip_suffixes(out, true) && out.empty()) fold(title, out);
}

void tolerant_artist_key(std::string_view artist, std::string& out) {
    fold(artist, out);
    if (strip_suffixes(out, false) && out.empty()) fold(artist, out);
    if (out.size() > 4 && out.compare(0, 4, "the ") == 0) out.erase(0, 4);
}

std::string_view first_credited_artist(std::string_view key) {
    size_t cut = std::string_view::npos;
    for (std::string_view separator : {" & ", ", ", " x "})
        cut = std::min(cut, key.find(separator));
    return cut == std::string_view::npos || cut == 0 ? std::string_view{} : key.substr(0, cut);
}

}  // namespace mxd
