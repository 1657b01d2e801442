/*
 * Turns track records into handle objects and offers them through the metadb and library_manager
 * services. The constructor gathers the tags of all tracks in one shared column store, gives each
 * handle its row there and indexes the handles by location. The index does not change afterwards,
 * so lookups by location take no lock, while all() and the artist and title search hold the mutex
 * the handles share. Both service objects keep a plain reference to the library, which has to
 * outlive them.
 */
#include "manifest_library.h"

#include "sdk/utf8.h"

namespace winhost {

namespace {

class metadb_impl : public metadb {
    MXD_IMPLEMENTS(metadb)
public:
    explicit metadb_impl(manifest_library& lib) : lib_(lib) {}
    void database_lock() noexcept override { lib_.mutex().lock(); }
    void database_unlock() noexcept override { lib_.mutex().unlock(); }

private:
    manifest_library& lib_;
};

class library_manager_impl : public library_manager {
    MXD_IMPLEMENTS(library_manager)
public:
    explicit library_manager_impl(manifest_library& lib) : lib_(lib) {}
    void get_all_items(handle_sink& out) noexcept override {
        try {
            for (const auto& h : lib_.all()) out.add(h.get());
        } catch (...) {  // out of memory: the sink has what it got
        }
    }

private:
    manifest_library& lib_;
};

}  // namespace

manifest_library::manifest_library(std::vector<host::track_record> tracks)
    : mutex_(std::make_shared<std::recursive_mutex>()) {
    auto columns = host::track_columns::make();
    tracks_.reserve(tracks.size());
    int64_t id = 0;
    for (const auto& t : tracks) {
        // add() is told no row, so a track's tags have to follow its own add_track() and come
        // before the next one.
        const size_t row = columns->add_track(t.size, t.mtime_ns, t.length);
        for (const auto& [name, value] : t.tags) columns->add(name, value);
        tracks_.push_back(host::track_handle::make(mutex_, ++id, t.path, columns, row));
    }
    columns->shrink();
    // emplace keeps the first handle when two records share a location. The raw pointers stay
    // valid because tracks_ holds the references.
    for (const auto& h : tracks_) by_location_.emplace(h->get_location(), h.get());
}

metadb_handle_list manifest_library::all() const {
    std::lock_guard guard(*mutex_);
    return metadb_handle_list(tracks_.begin(), tracks_.end());
}

metadb_handle_ptr manifest_library::find_by_location(std::string_view location) const {
    std::string key(location);
    if (key.rfind(host::file_location_prefix, 0) != 0) key = host::file_location_prefix + key;
    auto it = by_location_.find(key);
    return it == by_location_.end() ? nullptr : metadb_handle_ptr(it->second);
}

metadb_handle_ptr manifest_library::find_by_artist_dash_title(std::string_view text) const {
    constexpr std::string_view separator = " - ";
    std::lock_guard guard(*mutex_);
    // For "A - B - C" this tries artist "A" with title "B - C", then artist "A - B" with title
    // "C".
    for (size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, at + 1)) {
        const std::string artist = mxd::utf8_fold_key(text.substr(0, at));
        const std::string title = mxd::utf8_fold_key(text.substr(at + separator.size()));
        for (const auto& h : tracks_) {
            const file_info* info = h->get_info_locked();
            const char* a = info->meta_get("artist", 0);
            const char* t = info->meta_get("title", 0);
            // Only the first value of each tag is compared, and a track lacking one of the two
            // cannot match.
            if (a && t && mxd::utf8_fold_key(t) == title && mxd::utf8_fold_key(a) == artist)
                return metadb_handle_ptr(h.get());
        }
    }
    return nullptr;
}

bool manifest_library::owns(const metadb_handle* handle) const {
    const auto* ours = dynamic_cast<const host::track_handle*>(handle);
    if (!ours) return false;
    auto it = by_location_.find(ours->get_location());
    // An equal location is not enough: the handle has to be the very object in the index.
    return it != by_location_.end() && it->second == ours;
}

void manifest_library::install(host::service_registry& services) {
    auto db = service_new<metadb_impl>(*this);
    auto manager = service_new<library_manager_impl>(*this);
    services.add(metadb::class_guid, static_cast<metadb*>(db.get()));
    services.add(library_manager::class_guid, static_cast<library_manager*>(manager.get()));
}

}  // namespace winhost
