#include "matching/library_index.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "matching/key_order.h"
#include "sdk/file_info_impl.h"
#include "sdk/module/runtime.h"
#include "settings.h"

namespace mxd {

namespace {

// The fields the index reads, in the order of tag_names.
enum tag { title_tag, artist_tag, album_tag, date_tag, tracknumber_tag, tag_count };
constexpr std::string_view tag_names[tag_count] = {"title", "artist", "album", "date",
                                                   "tracknumber"};

// The tag a field name stands for (names compare without regard to ASCII case); tag_count when
// the index does not read it. The name is read in place up to the first byte that differs, not
// measured first: the build asks this of every field of every track.
tag tag_of(const char* name) {
    // The wanted names are lower-case letters: only their two cases give them with the 0x20 bit
    // set, and a NUL never does, so the comparison stops at the name's end.
    tag t;
    switch (name[0] | 0x20) {
        case 't': t = (name[1] | 0x20) == 'i' ? title_tag : tracknumber_tag; break;
        case 'a': t = (name[1] | 0x20) == 'r' ? artist_tag : album_tag; break;
        case 'd': t = date_tag; break;
        default: return tag_count;
    }
    const std::string_view wanted = tag_names[t];
    for (size_t i = 0; i < wanted.size(); ++i)
        if ((name[i] | 0x20) != wanted[i]) return tag_count;
    return name[wanted.size()] == '\0' ? t : tag_count;
}

// The first value of each field the index reads (null when absent), as meta_get gives it, from
// one walk over the fields instead of a search of them per field: the build reads every track.
struct track_tags {
    const char* values[tag_count] = {};

    explicit track_tags(const file_info* info) {
        if (!info) return;
        bool seen[tag_count] = {};
        const size_t fields = info->meta_get_count();
        for (size_t f = 0; f < fields; ++f) {
            const char* name = info->meta_enum_name(f);
            const tag t = name ? tag_of(name) : tag_count;
            if (t == tag_count || seen[t]) continue;  // meta_get finds a name's first field
            seen[t] = true;
            values[t] = info->meta_enum_value_count(f) > 0 ? info->meta_enum_value(f, 0) : nullptr;
        }
    }
    const char* text(tag t) const { return values[t] ? values[t] : ""; }
};

// A bit rate made an unsigned 32-bit whole number, cut towards zero; what does not fit is clamped
// rather than left to an undefined conversion.
uint32_t to_u32(double v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

// Appends one track to every list but handles, paths and keys. info is null when the host has no
// information: the track keeps its place with empty fields.
void append_track(const metadb_handle* handle, const file_info* info, library_index& out) {
    const track_tags tags(info);
    out.titles.add(tags.text(title_tag));
    out.artists.add(tags.text(artist_tag));
    double seconds = info ? handle->get_length() : 0;
    out.lengths.push_back(length_ms(seconds));
    double kbps = 0;
    if (seconds > 0) {
        auto bytes = static_cast<double>(handle->get_filestats().m_size);
        kbps = to_u32(std::floor(bytes * 8.0 / (seconds * 1000.0) + 0.5));
    }
    out.bitrates.push_back(kbps);
    out.albums.add(tags.text(album_tag));
    out.dates.add(tags.text(date_tag));
    const char* number = tags.values[tracknumber_tag];
    out.tracknumbers.push_back(number ? read_decimal(number) : no_value);
}

class database_lock_scope {
public:
    explicit database_lock_scope(metadb& db) : db_(db) { db_.database_lock(); }
    ~database_lock_scope() { db_.database_unlock(); }
    database_lock_scope(const database_lock_scope&) = delete;
    database_lock_scope& operator=(const database_lock_scope&) = delete;

private:
    metadb& db_;
};

// The length of a handle's location; the read counts them so that the paths, copied later, have
// their room at once.
size_t location_size(const metadb_handle* handle) {
    const char* location = handle ? handle->get_location() : nullptr;
    return location ? std::strlen(location) : 0;
}

// The lists of all tracks in handle order (handles, paths and keys left empty), and the bytes of
// all locations.
library_index read_tracks(const metadb_handle_list& handles, size_t& path_bytes) {
    library_index lists;
    for (text_list* texts : {&lists.titles, &lists.artists, &lists.albums, &lists.dates})
        texts->reserve(handles.size(), 0);
    lists.lengths.reserve(handles.size());
    lists.bitrates.reserve(handles.size());
    lists.tracknumbers.reserve(handles.size());
    if (auto db = try_service<metadb>()) {
        database_lock_scope lock(*db);
        for (const auto& h : handles) {
            append_track(h.get(), h ? h->get_info_locked() : nullptr, lists);
            path_bytes += location_size(h.get());
        }
        return lists;
    }
    // Without the lock service a locked view cannot be had; a copy per track needs no lock.
    file_info_impl copy;
    for (const auto& h : handles) {
        bool have = h && h->get_info(copy);
        append_track(h.get(), have ? &copy : nullptr, lists);
        path_bytes += location_size(h.get());
    }
    return lists;
}

bool is_ascii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// Fold keys of texts, made entry by entry in any order, each with its head (key_head) beside it.
// A text that is not ASCII throughout is folded once however often it stands in the library (a
// common title, an artist's every track); its repeats share its key.
class key_folder {
public:
    explicit key_folder(const text_list& texts) : texts_(texts) {
        keys.reserve(texts.size(), texts.text_size() + texts.text_size() / 8);
        keys.add_empty(texts.size());
        heads.assign(texts.size(), 0);
    }

    // Entry i of keys becomes the fold key of entry i of texts; an entry not folded stays empty.
    void fold(uint32_t i) {
        const std::string_view text = texts_[i];
        if (is_ascii(text)) {
            keys.set_folded(i, text);
        } else {
            const uint32_t first = first_entry(text, i);
            if (first == i)
                keys.set_folded(i, text);
            else
                keys.set_same(i, first);
        }
        heads[i] = key_head(keys[i]);
    }
    // Only the head of entry i's key, whose text is ASCII: the key is its lower case.
    void head_only(uint32_t i) {
        const std::string_view text = texts_[i].substr(0, 8);
        char lower[8];
        for (size_t k = 0; k < text.size(); ++k)
            lower[k] = text[k] >= 'A' && text[k] <= 'Z' ? static_cast<char>(text[k] + 32) : text[k];
        heads[i] = key_head(std::string_view(lower, text.size()));
    }

    text_list keys;
    std::vector<uint64_t> heads;

private:
    // The first entry folded whose text this is; entry i, noted as such, when there is none.
    // Most texts that are not ASCII are unique, so a table of nodes would allocate for nearly
    // every one: this one is flat, open addressing, kept at most half full. A slot keeps its
    // text's hash, so a text is read only when the hashes agree, and growing reads none.
    uint32_t first_entry(std::string_view text, uint32_t i) {
        if (2 * (used_ + 1) > slots_.size()) grow();
        const auto hash = static_cast<uint32_t>(std::hash<std::string_view>{}(text));
        const size_t mask = slots_.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            slot& s = slots_[at];
            if (s.entry == empty) {
                s = {hash, i};
                ++used_;
                return i;
            }
            if (s.hash == hash && texts_[s.entry] == text) return s.entry;
        }
    }
    void grow() {
        std::vector<slot> old(std::max<size_t>(2 * slots_.size(), 1024));
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const slot& s : old) {
            if (s.entry == empty) continue;
            size_t at = s.hash & mask;
            while (slots_[at].entry != empty) at = (at + 1) & mask;
            slots_[at] = s;
        }
    }

    static constexpr uint32_t empty = UINT32_MAX;
    struct slot {
        uint32_t hash = 0;  // its low 32 bits: enough to place it in any table of uint32_t entries
        uint32_t entry = empty;
    };
    const text_list& texts_;
    std::vector<slot> slots_;
    size_t used_ = 0;
};

// out is empty: the locations of handles, in their order, bytes in all. A location never changes
// and lives as long as its handle, so it needs no lock; the handles lie apart, so each is asked
// for some entries ahead.
void copy_locations(text_list& out, const metadb_handle_list& handles, size_t bytes) {
    constexpr size_t ahead = 8;
    out.reserve(handles.size(), bytes);
    for (size_t k = 0; k < handles.size(); ++k) {
        if (k + ahead < handles.size()) prefetch_hint(handles[k + ahead].get());
        const char* location = handles[k] ? handles[k]->get_location() : nullptr;
        out.add(location ? location : "");
    }
}

// The texts of from at positions order[0], order[1]...; from is released. The texts lie in from in
// another order, so each is asked for some entries ahead (and where it lies, twice as far).
text_list texts_in_order(text_list&& from, const std::vector<uint32_t>& order) {
    constexpr size_t ahead = 16;
    text_list out;
    out.reserve(order.size(), from.text_size());
    for (size_t k = 0; k < order.size(); ++k) {
        if (k + 2 * ahead < order.size()) from.prefetch_span(order[k + 2 * ahead]);
        if (k + ahead < order.size()) from.prefetch(order[k + ahead]);
        out.add(from[order[k]]);
    }
    from = text_list();
    return out;
}

// The values of from at positions order[0], order[1]...; from is released. Each is asked for some
// entries ahead, as in texts_in_order.
template <class T>
std::vector<T> values_in_order(std::vector<T>&& from, const std::vector<uint32_t>& order) {
    constexpr size_t ahead = 16;
    std::vector<T> out;
    out.reserve(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        if (k + ahead < order.size()) prefetch_hint(from.data() + order[k + ahead]);
        out.push_back(std::move(from[order[k]]));
    }
    from = std::vector<T>();
    return out;
}

}  // namespace

void build_library_index(library_index& index, bool sorted_by_artist) {
    size_t path_bytes = 0;
    library_index read = read_tracks(index.handles, path_bytes);
    key_folder keys(sorted_by_artist ? read.artists : read.titles);
    for (uint32_t i = 0; i < read.titles.size(); ++i) keys.fold(i);
    // Only entries that share their key need a name key for the order. Of the others, the
    // matcher compares an ASCII name in place, after its head; any other name is folded here,
    // once per text.
    const text_list& name_texts = sorted_by_artist ? read.titles : read.artists;
    key_folder names(name_texts);
    for (uint32_t i = 0; i < name_texts.size(); ++i) {
        if (is_ascii(name_texts[i]))
            names.head_only(i);
        else
            names.fold(i);
    }
    const std::vector<uint32_t> order = key_order(keys.keys, names.keys, [&](uint32_t i) {
        if (is_ascii(name_texts[i])) names.fold(i);
    });

    // Each list is rebuilt once, in index order. The texts the matcher reads for every candidate
    // (albums, and paths for the folder preference) and the name keys its search within a run
    // reads are copied so that a run lies together; the others keep their place and are only
    // reordered. The paths are read from the handles only now, in that order: one copy instead
    // of two. Each list read is released as soon as its copy in index order is made, so that the
    // next copy can take its room: fresh memory costs a page fault per 4 KiB, which at a million
    // tracks was a fifth of the build.
    library_index sorted;
    sorted.handles = values_in_order(std::move(index.handles), order);
    sorted.titles = text_list::gather(std::move(read.titles), order);
    sorted.artists = text_list::gather(std::move(read.artists), order);
    sorted.lengths = values_in_order(std::move(read.lengths), order);
    sorted.bitrates = values_in_order(std::move(read.bitrates), order);
    sorted.albums = texts_in_order(std::move(read.albums), order);
    sorted.dates = text_list::gather(std::move(read.dates), order);
    sorted.tracknumbers = values_in_order(std::move(read.tracknumbers), order);
    sorted.keys = key_list::gather(std::move(keys.keys), std::move(keys.heads), order);
    sorted.name_keys =
        key_list::copy_in_order(std::move(names.keys), std::move(names.heads), order);
    copy_locations(sorted.paths, sorted.handles, path_bytes);
    sorted.sorted_by_artist = sorted_by_artist;
    index = std::move(sorted);
}

std::string_view name_key(const library_index& index, size_t i, std::string& scratch) {
    const key_list& keys = index.keys;
    const std::string_view key = keys[i];
    const bool shared = (i > 0 && keys.compare(i - 1, key, keys.head(i)) == 0) ||
                        (i + 1 < keys.size() && keys.compare(i + 1, key, keys.head(i)) == 0);
    const std::string_view name = index.sorted_by_artist ? index.titles[i] : index.artists[i];
    if (shared || !is_ascii(name)) return index.name_keys[i];
    scratch.clear();
    utf8_fold_key_append(name, scratch);
    return scratch;
}

void build_library_index(library_index& index) {
    build_library_index(index, cfg_partial_title_matches.get());
}

namespace {

// A copy of the first handle's information; false when there is none.
bool first_track_info(const metadb_handle_list& handles, file_info_impl& info) {
    return !handles.empty() && handles.front() && handles.front()->get_info(info);
}

}  // namespace

bool selection_artist(const metadb_handle_list& handles, std::string& artist) {
    file_info_impl info;
    if (!first_track_info(handles, info)) return false;
    const char* value = info.meta_get("artist", 0);
    if (!value) return false;
    artist = value;
    return true;
}

bool selection_title_artist(const metadb_handle_list& handles, std::string& title,
                            std::string& artist) {
    file_info_impl info;
    if (!first_track_info(handles, info)) return false;
    const char* title_value = info.meta_get("title", 0);
    const char* artist_value = info.meta_get("artist", 0);
    if (!title_value || !artist_value) return false;
    title = title_value;
    artist = artist_value;
    return true;
}

uint32_t length_ms(double seconds) {
    const double ms = std::trunc(seconds * 1000.0);
    if (!std::isfinite(ms)) return 0;
    // Exact for every whole double, so this is the true value's remainder; the sum stays below
    // 2^32, where doubles are still exact.
    constexpr double two_to_32 = 4294967296.0;
    double low = std::fmod(ms, two_to_32);
    if (low < 0) low += two_to_32;
    return static_cast<uint32_t>(low);
}

uint32_t read_decimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    return negative ? 0u - value : value;
}

}  // namespace mxd
