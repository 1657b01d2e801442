// A job's snapshot of the media library: the handles and, in parallel lists, what the matcher
// compares, sorted by the search key (title, or artist when partial title matches are on).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "matching/key_list.h"
#include "matching/text_list.h"
#include "matching/tolerant_index.h"
#include "sdk/services/metadb.h"

namespace mxd {

inline constexpr uint32_t no_value = 0xFFFFFFFFu;

// Entry i of every list describes handles[i]. Texts are held end to end (text_list), which keeps
// a library of a million tracks to a few dozen allocations.
struct library_index {
    metadb_handle_list handles;
    text_list titles;
    text_list artists;
    text_list paths;
    std::vector<uint32_t> lengths;  // milliseconds
    std::vector<double> bitrates;   // kilobits per second, whole numbers
    text_list albums;
    text_list dates;
    std::vector<uint32_t> tracknumbers;  // no_value when absent

    // Fold keys, in index order: keys of the search key (title, or artist when sorted_by_artist),
    // name keys of the other one. Entries are ordered by key and, among equal keys, by name key,
    // so the matcher's name check over a run of equal keys is a binary search too. Both orders
    // are byte orders of fold keys, which is the order stricmp_utf8 gives. name_keys lacks the
    // name keys of entries whose key is their own and whose name is ASCII (empty there, with the
    // head all the same): those are compared in place (name_key below).
    key_list keys;
    key_list name_keys;
    bool sorted_by_artist = false;

    // The matcher's second search, built on first use (tolerant_index.h).
    lazy_tolerant_index tolerant;

    size_t size() const { return handles.size(); }
};

// Takes index.handles (all library handles, from on_init) and fills every other list, reordering
// handles into index order. One pass under the host's database lock; folding, sorting and the
// copy of the locations (which need no lock) happen after it is released. A track the host has
// no information for keeps its place with empty tags, length 0, bit rate 0 and no track number,
// so the lists never shift against the handles.
void build_library_index(library_index& index, bool sorted_by_artist);
// The same, with the search key chosen by cfg_partial_title_matches as it is now.
void build_library_index(library_index& index);

// Entry i's name key as the matcher compares it: from name_keys, or for an entry whose key is its
// own and whose name text (artist, or title when sorted_by_artist) is ASCII, that text's fold key
// made in scratch.
std::string_view name_key(const library_index& index, size_t i, std::string& scratch);

// The first selected track's tags, from a copy of its information (no lock taken); false when
// the list is empty, the host has no information for the track, or a field is missing.
bool selection_artist(const metadb_handle_list& handles, std::string& artist);
bool selection_title_artist(const metadb_handle_list& handles, std::string& title,
                            std::string& artist);

// A length in seconds as the index holds it and the XSPF file writes it: milliseconds cut towards
// zero, the low 32 bits of the true value (a negative length wraps like a conversion to
// unsigned). NaN and infinities give 0; no length overflows the conversion.
uint32_t length_ms(double seconds);

// A "tracknumber" tag as a number: leading white space, an optional sign, the digits that follow
// ("3/12" gives 3); no digits give 0. The value wraps modulo 2^32 like a C conversion to
// unsigned, so an odd tag never stops the build.
uint32_t read_decimal(std::string_view text);

}  // namespace mxd
