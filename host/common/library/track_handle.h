// The metadb_handle of one library track. Its information changes only under the library's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "host/common/library/track_info.h"
#include "sdk/services/metadb.h"

namespace host {

class track_handle : public metadb_handle {
    MXD_IMPLEMENTS(metadb_handle)
public:
    // The lock is the library's.
    track_handle(std::shared_ptr<std::recursive_mutex> lock, int64_t id, std::string location,
                 uint64_t size, int64_t mtime_ns, track_info&& info);

    // Replaces size, time and information. The caller holds the lock.
    void update(uint64_t size, int64_t mtime_ns, track_info&& info);

    int64_t id() const { return id_; }
    // Whether the handle was made by the library whose lock this is.
    bool belongs_to(const std::recursive_mutex& library_lock) const { return lock_.get() == &library_lock; }
    // The file path: the location without "file://".
    const char* path() const { return location_.c_str() + prefix_length; }
    int64_t mtime_ns() const { return mtime_ns_; }

    /* metadb_handle */
    const char* get_location() const noexcept override { return location_.c_str(); }
    const file_info* get_info_locked() const noexcept override { return &info_; }
    bool get_info(file_info& out) const noexcept override;
    t_filestats get_filestats() const noexcept override;
    double get_length() const noexcept override;

private:
    static constexpr size_t prefix_length = 7;  // "file://"
    std::shared_ptr<std::recursive_mutex> lock_;
    const int64_t id_;
    const std::string location_;
    uint64_t size_ = 0;
    int64_t mtime_ns_ = 0;
    track_info info_;
};

}  // namespace host
