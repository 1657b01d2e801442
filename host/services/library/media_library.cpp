#include "host/services/library/media_library.h"

#include <algorithm>
#include <utility>

#include "host/common/library/track_columns.h"
#include "host/common/library/track_handle.h"
#include "host/services/library/track_store.h"
#include "sdk/utf8.h"

namespace host {

media_library::media_library() : mutex_(std::make_shared<std::recursive_mutex>()) {}
media_library::~media_library() = default;

void media_library::load_on_first_use(sqlite::database& db) {
    std::lock_guard guard(*mutex_);
    source_ = &db;
}

bool media_library::loaded() const {
    std::lock_guard guard(*mutex_);
    return loaded_;
}

void media_library::refresh(sqlite::database& db) {
    bool read;
    {
        std::lock_guard guard(*mutex_);
        read = loaded_ || !source_;
    }
    if (read) reload(db);  // which reads before it takes the lock
}

void media_library::ensure_loaded() const {
    // reload changes only what the lock guards, which the caller holds (it is recursive).
    if (!loaded_ && source_) const_cast<media_library*>(this)->reload(*source_);
}

void media_library::reload(sqlite::database& db) {
    // Read everything first, so a failing read leaves the library as it was.
    std::vector<loaded_tracks> pieces = load_all_tracks(db, mutex_);

    std::lock_guard guard(*mutex_);
    // First all that may fail; then the library changes at once.
    std::vector<service_ptr_t<track_handle>> order;
    if (order_.empty() && pieces.size() == 1) {
        order = std::move(pieces[0].handles);
    } else {
        size_t count = 0;
        for (const auto& p : pieces) count += p.handles.size();
        order.reserve(count);
        // A track still there (same id, same path) keeps its handle object.
        size_t old = 0;
        for (auto& piece : pieces)
            for (auto& h : piece.handles) {
                while (old < order_.size() && order_[old]->id() < h->id()) ++old;
                const bool kept = old < order_.size() && order_[old]->id() == h->id() &&
                                  std::string_view(order_[old]->path()) == h->path();
                order.push_back(kept ? order_[old] : std::move(h));
            }
    }
    // A gone track's handle that someone still holds keeps its information: a copy of its row,
    // so that it does not keep the whole old store.
    std::vector<std::pair<track_handle*, track_columns_ptr>> copies;
    size_t next = 0;
    for (const auto& h : order_) {
        while (next < order.size() && order[next]->id() < h->id()) ++next;
        if ((next < order.size() && order[next] == h) || !h->shared()) continue;
        auto copy = track_columns::make();
        copy->add_copy_of(h->columns(), h->row());
        copy->shrink();
        copies.emplace_back(h.get(), std::move(copy));
    }

    size_t at = 0;
    for (const auto& piece : pieces)
        for (size_t row = 0; row < piece.columns->rows(); ++row, ++at)
            if (&order[at]->columns() != piece.columns.get()) order[at]->move_to(piece.columns, row);
    for (auto& [h, copy] : copies) h->move_to(std::move(copy), 0);
    order_ = std::move(order);
    by_path_.clear();  // made again when a path is next looked up
    loaded_ = true;
}

track_handle* media_library::find_id(int64_t id) const {
    auto it = std::lower_bound(order_.begin(), order_.end(), id,
                               [](const service_ptr_t<track_handle>& h, int64_t v) {
                                   return h->id() < v;
                               });
    return it != order_.end() && (*it)->id() == id ? it->get() : nullptr;
}

metadb_handle_list media_library::all() const {
    std::lock_guard guard(*mutex_);
    ensure_loaded();
    return metadb_handle_list(order_.begin(), order_.end());
}

size_t media_library::size() const {
    std::lock_guard guard(*mutex_);
    ensure_loaded();
    return order_.size();
}

metadb_handle_ptr media_library::find_by_path(std::string_view text) const {
    std::string_view prefix = file_location_prefix;
    if (text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
    std::lock_guard guard(*mutex_);
    ensure_loaded();
    if (by_path_.empty() && !order_.empty()) {
        by_path_.reserve(order_.size());
        for (const auto& h : order_) by_path_.emplace(h->path(), h.get());
    }
    auto it = by_path_.find(text);
    return it == by_path_.end() ? nullptr : metadb_handle_ptr(it->second);
}

metadb_handle_ptr media_library::find_by_artist_title(std::string_view artist,
                                                      std::string_view title) const {
    const std::string artist_key = mxd::utf8_fold_key(artist);
    const std::string title_key = mxd::utf8_fold_key(title);
    std::lock_guard guard(*mutex_);
    ensure_loaded();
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
    ensure_loaded();
    return metadb_handle_ptr(find_id(track_id));
}

std::optional<int64_t> media_library::id_of(const metadb_handle* handle) const {
    // Any handle may come in; only our own type has an id, and it must still be in the library.
    const auto* ours = dynamic_cast<const track_handle*>(handle);
    if (!ours) return std::nullopt;
    std::lock_guard guard(*mutex_);
    ensure_loaded();
    if (find_id(ours->id()) != ours) return std::nullopt;
    return ours->id();
}

bool media_library::is_gone(const metadb_handle* handle) const {
    const auto* ours = dynamic_cast<const track_handle*>(handle);
    if (!ours || !ours->belongs_to(*mutex_)) return false;
    std::lock_guard guard(*mutex_);
    ensure_loaded();
    return find_id(ours->id()) != ours;
}

}  // namespace host
