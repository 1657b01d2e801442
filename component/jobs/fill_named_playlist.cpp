/*
 * Puts a job's tracks into a host playlist, or reports by exception that there are none to put
 * there. The two functions taking name_text add the optional prefix and pass on to the two taking
 * an exact name, so success and failure look up the same playlist. No index is kept between calls;
 * it is looked up afresh.
 */
#include "jobs/fill_named_playlist.h"

#include <stdexcept>
#include <vector>

#include "sdk/module/runtime.h"
#include "sdk/services/playlist_manager.h"
#include "settings.h"

namespace mxd {

namespace {

std::string prefixed(const std::string& name_text) {
    return cfg_prefix_lfm.get() ? "lfm: " + name_text : name_text;
}

}  // namespace

void fill_named_playlist(const std::string& name_text, const metadb_handle_list& tracks) {
    fill_playlist(prefixed(name_text), tracks);
}

void fail_without_replies(const std::string& name_text, const std::string& what) {
    fail_keeping_playlist(prefixed(name_text), what);
}

void fail_keeping_playlist(const std::string& name, const std::string& what) {
    auto playlists = try_service<playlist_manager>();
    if (!playlists) throw std::runtime_error("the host offers no playlists");
    // pfc_infinite is the not-found answer here; passed to create_playlist as a position, the same
    // value means at the end.
    if (playlists->find_playlist(name.data(), name.size()) != pfc_infinite)
        throw std::runtime_error(what + "; the playlist '" + name + "' is left as it was");
    size_t index = playlists->create_playlist(name.data(), name.size(), pfc_infinite);
    if (index == pfc_infinite)
        throw std::runtime_error("cannot create the playlist '" + name + "'");
    playlists->set_active_playlist(index);
    throw std::runtime_error(what + "; the playlist '" + name + "' is created empty");
}

void fill_playlist(const std::string& name, const metadb_handle_list& tracks) {
    auto playlists = try_service<playlist_manager>();
    if (!playlists) throw std::runtime_error("the host offers no playlists");
    size_t index = playlists->find_playlist(name.data(), name.size());
    if (index == pfc_infinite)
        index = playlists->create_playlist(name.data(), name.size(), pfc_infinite);
    if (index == pfc_infinite)
        throw std::runtime_error("cannot create the playlist '" + name + "'");
    playlists->set_active_playlist(index);
    // Clearing waits until the index is certain, so a refused creation throws before any tracks
    // are removed.
    playlists->playlist_clear(index);
    // Raw pointers borrowed from `tracks`, whose handles the caller keeps until the add returns.
    std::vector<metadb_handle*> items;
    items.reserve(tracks.size());
    for (const auto& t : tracks) items.push_back(t.get());
    playlists->playlist_add_items(index, items.data(), items.size(), true);
}

}  // namespace mxd
