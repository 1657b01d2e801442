#include "host/services/library/media_library.h"

#include <utility>

#include "host/services/library/track_handle.h"
#include "host/services/library/track_store.h"
#include "sdk/utf8.h"

namespace host {

media_library::media_library() : mutex_(std::make_shared<std::recursive_mutex>()) {}
media_library::~media_library() = default;

void media_library::reload(sqlite::database& db) {
    // Read everything first, so a failing read leaves the library as it was.
    std::vector<stored_track> tracks;
    load_all_tracks(db, [&](stored_track&& t) { tracks.push_back(std::move(t)); });

    std::lock_guard guard(*mutex_);
    std::vector<service_ptr_t<track_handle>> order;
    order.reserve(tracks.size());
    for (auto& t : tracks) {
        auto it = by_id_.find(t.id);
        if (it != by_id_.end() && t.record.path == it->second->path()) {
            it->second->update(std::move(t.record));
            order.emplace_back(it->second);
        } else {
            order.push_back(service_new<track_handle>(mutex_, t.id, std::move(t.record)));
        }
    }
    order_ = std::move(order);
    by_id_.clear();
    by_path_.clear();
    ids_.clear();
    by_id_.reserve(order_.size());
    by_path_.reserve(order_.size());
    ids_.reserve(order_.size());
    for (const auto& h : order_) {
        by_id_.emplace(h->id(), h.get());
        by_path_.emplace(h->path(), h.get());
        ids_.emplace(h.get(), h->id());
    }
}

metadb_handle_list media_library::all() const {
    std::lock_guard guard(*mutex_);
    return metadb_handle_list(order_.begin(), order_.end());
}

size_t media_library::size() const {
    std::lock_guard guard(*mutex_);
    return order_.size();
}

metadb_handle_ptr media_library::find_by_path(std::string_view text) const {
    std::string_view prefix = file_location_prefix;
    if (text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
    std::lock_guard guard(*mutex_);
    auto it = by_path_.find(std::string(text));
    return it == by_path_.end() ? nullptr : metadb_handle_ptr(it->second);
}

metadb_handle_ptr media_library::find_by_artist_title(std::string_view artist,
                                                      std::string_view title) const {
    const std::string artist_key = mxd::utf8_fold_key(artist);
    const std::string title_key = mxd::utf8_fold_key(title);
    std::lock_guard guard(*mutex_);
    for (const auto& h : order_) {
        const file_info* info = h->get_info_locked();
        const char* a = info->meta_get("artist", 0);
        const char* t = info->meta_get("title", 0);
        if (a && t && mxd::utf8_fold_key(t) == title_key && mxd::utf8_fold_key(a) == artist_key)
            return metadb_handle_ptr(h.get());
    }
    return nullptr;
}

metadb_handle_ptr media_library::find_by_artist_dash_title(std::string_view text) const {
    constexpr std::string_view separator = " - ";
    for (size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, at + 1))
        if (auto h = find_by_artist_title(text.substr(0, at), text.substr(at + separator.size())))
            return h;
    return nullptr;
}

metadb_handle_ptr media_library::handle_of(int64_t track_id) const {
    std::lock_guard guard(*mutex_);
    auto it = by_id_.find(track_id);
    return it == by_id_.end() ? nullptr : metadb_handle_ptr(it->second);
}

std::optional<int64_t> media_library::id_of(const metadb_handle* handle) const {
    std::lock_guard guard(*mutex_);
    auto it = ids_.find(handle);
    if (it == ids_.end()) return std::nullopt;
    return it->second;
}

}  // namespace host
