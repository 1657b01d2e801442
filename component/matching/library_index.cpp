#include "matching/library_index.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "sdk/file_info_impl.h"
#include "sdk/module/runtime.h"
#include "settings.h"

namespace mxd {

namespace {

// The lists of the one pass over the library, in handle order.
struct track_lists {
    std::vector<std::string> titles, artists, paths, albums, dates;
    std::vector<uint32_t> lengths, tracknumbers;
    std::vector<double> bitrates;

    explicit track_lists(size_t n) {
        for (auto* list : {&titles, &artists, &paths, &albums, &dates}) list->reserve(n);
        lengths.reserve(n);
        tracknumbers.reserve(n);
        bitrates.reserve(n);
    }
};

std::string first_value(const file_info* info, const char* name) {
    const char* value = info ? info->meta_get(name, 0) : nullptr;
    return value ? std::string(value) : std::string();
}

// A double made an unsigned 32-bit whole number, cut towards zero; what does not fit is clamped
// rather than left to an undefined conversion.
uint32_t to_u32(double v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

// info is null when the host has no information: the track keeps its place with empty fields.
void append_track(const metadb_handle* handle, const file_info* info, track_lists& out) {
    out.titles.push_back(first_value(info, "title"));
    out.artists.push_back(first_value(info, "artist"));
    const char* location = handle ? handle->get_location() : nullptr;
    out.paths.emplace_back(location ? location : "");
    double seconds = info ? handle->get_length() : 0;
    out.lengths.push_back(to_u32(seconds * 1000.0));
    double kbps = 0;
    if (seconds > 0) {
        auto bytes = static_cast<double>(handle->get_filestats().m_size);
        kbps = to_u32(std::floor(bytes * 8.0 / (seconds * 1000.0) + 0.5));
    }
    out.bitrates.push_back(kbps);
    out.albums.push_back(first_value(info, "album"));
    out.dates.push_back(first_value(info, "date"));
    const char* number = info ? info->meta_get("tracknumber", 0) : nullptr;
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

track_lists read_tracks(const metadb_handle_list& handles) {
    track_lists lists(handles.size());
    if (auto db = try_service<metadb>()) {
        database_lock_scope lock(*db);
        for (const auto& h : handles)
            append_track(h.get(), h ? h->get_info_locked() : nullptr, lists);
        return lists;
    }
    // Without the lock service a locked view cannot be had; a copy per track needs no lock.
    file_info_impl copy;
    for (const auto& h : handles) {
        bool have = h && h->get_info(copy);
        append_track(h.get(), have ? &copy : nullptr, lists);
    }
    return lists;
}

size_t total_size(const std::vector<std::string>& texts) {
    size_t n = 0;
    for (const auto& t : texts) n += t.size();
    return n;
}

fold_key_list fold_all(const std::vector<std::string>& texts) {
    fold_key_list keys;
    keys.reserve(texts.size(), total_size(texts) + texts.size());
    for (const auto& t : texts) keys.add_folded(t);
    return keys;
}

// What the sort moves: the key's first eight bytes, big-endian and zero-padded, order the same as
// the keys' eight-byte prefixes, so most comparisons never leave the array.
struct sort_entry {
    uint64_t head;
    uint32_t index;
};

uint64_t key_head(std::string_view key) {
    uint64_t head = 0;
    size_t n = std::min<size_t>(8, key.size());
    for (size_t i = 0; i < n; ++i)
        head |= uint64_t{static_cast<unsigned char>(key[i])} << (56 - 8 * i);
    return head;
}

// The index order: by key, then by name key.
std::vector<uint32_t> sorted_order(const fold_key_list& keys, const fold_key_list& names) {
    std::vector<sort_entry> entries(keys.size());
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = {key_head(keys[i]), static_cast<uint32_t>(i)};
    std::sort(entries.begin(), entries.end(), [&](const sort_entry& a, const sort_entry& b) {
        if (a.head != b.head) return a.head < b.head;
        int c = fold_key_compare(keys[a.index], keys[b.index]);
        if (c != 0) return c < 0;
        return fold_key_compare(names[a.index], names[b.index]) < 0;
    });
    std::vector<uint32_t> order(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) order[i] = entries[i].index;
    return order;
}

template <class T>
void fill_in_order(std::vector<T>& out, std::vector<T>& from, const std::vector<uint32_t>& order) {
    out.clear();
    out.reserve(order.size());
    for (uint32_t i : order) out.push_back(std::move(from[i]));
}

void keys_in_order(fold_key_list& out, const fold_key_list& from,
                   const std::vector<uint32_t>& order) {
    out.clear();
    out.reserve(order.size(), from.text_size());
    for (uint32_t i : order) out.add_key(from[i]);
}

}  // namespace

void build_library_index(library_index& index, bool sorted_by_artist) {
    track_lists lists = read_tracks(index.handles);

    fold_key_list keys = fold_all(sorted_by_artist ? lists.artists : lists.titles);
    fold_key_list names = fold_all(sorted_by_artist ? lists.titles : lists.artists);
    const std::vector<uint32_t> order = sorted_order(keys, names);

    metadb_handle_list handles = std::move(index.handles);
    fill_in_order(index.handles, handles, order);
    fill_in_order(index.titles, lists.titles, order);
    fill_in_order(index.artists, lists.artists, order);
    fill_in_order(index.paths, lists.paths, order);
    fill_in_order(index.lengths, lists.lengths, order);
    fill_in_order(index.bitrates, lists.bitrates, order);
    fill_in_order(index.albums, lists.albums, order);
    fill_in_order(index.dates, lists.dates, order);
    fill_in_order(index.tracknumbers, lists.tracknumbers, order);
    keys_in_order(index.keys, keys, order);
    keys_in_order(index.name_keys, names, order);
    index.sorted_by_artist = sorted_by_artist;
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
