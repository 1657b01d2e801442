// Reading the items of one feed element into the caller's lists. Each reader visits at most
// `limit` item children in document order and returns how many it visited: an item that fails
// its checks is skipped but still counts, so the limit bounds the items examined, not the
// entries produced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lastfm/feed_requests.h"
#include "lastfm/xml_reader.h"

namespace mxd::lastfm {

enum class artist_form {
    nested,  // <artist><name>A</name></artist>
    text,    // <artist>A</artist> (recent tracks)
};

struct track_reading {
    artist_form artist = artist_form::nested;
    bool playcounts = false;  // also append the item's play count
};

// "track" items: exactly one "name" and one "artist" (nested: with exactly one "name").
size_t read_track_items(const xml::node& feed, track_reading how, size_t limit, feed_tracks& out);

// Items called item_name with exactly one "name"; its text is the entry.
size_t read_name_items(const xml::node& feed, std::string_view item_name, size_t limit,
                       std::vector<std::string>& out);

// Leading white space, an optional sign and the digits after it; the rest is ignored, no digits
// give 0. Saturates at the ends of int64_t.
int64_t read_decimal(std::string_view text);

// The play count of a track item: its one "playcount" read as decimal, clamped to 32 bits
// (negative gives 0); 0 without exactly one "playcount".
uint32_t read_playcount(const xml::node& item);

}  // namespace mxd::lastfm
