/*
 * Turns the children of a parsed feed element into list entries. Both item readers go through
 * visit_items, which walks the children and counts them, while the lambda they pass decides
 * whether an item is complete enough to be appended. Numbers are read by read_decimal, which never
 * fails, so a malformed count cannot stop a feed.
 */
#include "lastfm/feed_readers.h"

#include <limits>

namespace mxd::lastfm {

namespace {

// An element without text gives "", so the entry is kept with an empty field.
std::string text_of(const xml::node& n) { return std::string(xml::first_text(n).value_or("")); }

bool has_one(const xml::node& parent, std::string_view name) {
    return xml::child_count(parent, name) == 1;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Visits the first min(count, limit) children called item_name; returns how many.
template <class Visit>
size_t visit_items(const xml::node& feed, std::string_view item_name, size_t limit, Visit visit) {
    // cursor carries the position among the children from one xml::child call to the next.
    size_t visited = 0, cursor = 0;
    while (visited < limit) {
        xml::node item = xml::child(feed, item_name, cursor);
        if (xml::is_empty(item)) break;
        ++visited;
        visit(item);
    }
    return visited;
}

}  // namespace

int64_t read_decimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    bool negative = false;
    // One sign at most is consumed: "-12" gives -12, while "+-12" stops at the second sign and
    // gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        // The test comes before the multiplication, so the product cannot overflow. Once value is
        // max it stays there for further digits, since max is above (max - digit) / 10.
        value = value > (max - digit) / 10 ? max : value * 10 + digit;
    }
    // value is between 0 and max here, so negating it cannot overflow.
    return negative ? -value : value;
}

uint32_t read_playcount(const xml::node& item) {
    if (!has_one(item, "playcount")) return 0;
    int64_t v = read_decimal(xml::first_text(xml::child(item, "playcount")).value_or(""));
    if (v < 0) return 0;
    // 5000000000 becomes 4294967295 instead of wrapping round to 705032704.
    return v > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                    : static_cast<uint32_t>(v);
}

size_t read_track_items(const xml::node& feed, track_reading how, size_t limit, feed_tracks& out) {
    return visit_items(feed, "track", limit, [&](const xml::node& item) {
        if (!has_one(item, "name") || !has_one(item, "artist")) return;
        xml::node artist = xml::child(item, "artist");
        if (how.artist == artist_form::nested) {
            if (!has_one(artist, "name")) return;
            // From here on artist is the element whose text is the name, in both forms.
            artist = xml::child(artist, "name");
        }
        // Append all fields of one entry together so the lists stay parallel.
        std::string title = text_of(xml::child(item, "name"));
        std::string artist_name = text_of(artist);
        uint32_t plays = how.playcounts ? read_playcount(item) : 0;
        out.titles.push_back(std::move(title));
        out.artists.push_back(std::move(artist_name));
        // An accepted item without a play count still appends 0, which keeps this list as long as
        // the others. Calls that fill the same feed_tracks must therefore agree on how.playcounts.
        if (how.playcounts) out.playcounts.push_back(plays);
    });
}

size_t read_name_items(const xml::node& feed, std::string_view item_name, size_t limit,
                       std::vector<std::string>& out) {
    return visit_items(feed, item_name, limit, [&](const xml::node& item) {
        if (has_one(item, "name")) out.push_back(text_of(xml::child(item, "name")));
    });
}

}  // namespace mxd::lastfm
