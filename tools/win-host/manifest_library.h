// The Windows host's media library: the tracks of the TSV manifest the Linux host imports, read at
// start-up, one handle object per track, and the metadb lock that guards their information.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/common/library/track_handle.h"
#include "host/common/library/track_record.h"
#include "host/common/service_registry.h"
#include "sdk/services/metadb.h"

namespace winhost {

class manifest_library {
public:
    explicit manifest_library(std::vector<host::track_record> tracks);

    std::recursive_mutex& mutex() { return *mutex_; }
    metadb_handle_list all() const;
    size_t size() const { return tracks_.size(); }
    // By location ("file:///music/a.flac") or path; null when absent.
    metadb_handle_ptr find_by_location(std::string_view location) const;
    // "ARTIST - TITLE", each " - " tried from the left; artist and title equal apart from case.
    metadb_handle_ptr find_by_artist_dash_title(std::string_view text) const;
    // Whether the handle is one of this library's tracks.
    bool owns(const metadb_handle* handle) const;

    // Offers metadb and library_manager.
    void install(host::service_registry& services);

private:
    std::shared_ptr<std::recursive_mutex> mutex_;
    std::vector<service_ptr_t<host::track_handle>> tracks_;
    std::unordered_map<std::string, host::track_handle*> by_location_;
};

}  // namespace winhost
