// The metadb_handle of one library track: its id and location, and a view of its row in a
// track_columns store. The row, and which store it is in, change only under the library's lock;
// the location never does, so it may be read without the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "host/common/library/track_columns.h"
#include "sdk/services/metadb.h"

namespace host {

// The handle is its own file_info: get_info_locked hands out a read-only view of the row.
class track_handle final : public metadb_handle, private file_info {
public:
    using interface_t = metadb_handle;
    // The handle of the track at this file path, reading that row. One allocation holds the
    // handle and its location ("file://" + path). The lock is the library's.
    static service_ptr_t<track_handle> make(std::shared_ptr<std::recursive_mutex> lock, int64_t id,
                                            std::string_view path, track_columns_ptr columns,
                                            size_t row);

    // Now reads this row of that store. The caller holds the lock.
    void move_to(track_columns_ptr columns, size_t row) noexcept;
    // Where the information is. The caller holds the lock.
    const track_columns& columns() const noexcept { return *columns_; }
    size_t row() const noexcept { return row_; }
    // Whether anyone but its library holds the handle. The caller holds the lock (the library
    // hands out references only under it).
    bool shared() const noexcept { return refs_.load() > 1; }

    int64_t id() const { return id_; }
    // Whether the handle was made by the library whose lock this is.
    bool belongs_to(const std::recursive_mutex& library_lock) const { return lock_.get() == &library_lock; }
    // The file path: the location without "file://".
    const char* path() const { return location() + prefix_length; }

    /* service_base */
    int service_release() noexcept override;
    int service_add_ref() noexcept override { return ++refs_; }
    bool service_query(const GUID& iid, void** out) noexcept override;

    /* metadb_handle */
    const char* get_location() const noexcept override { return location(); }
    const file_info* get_info_locked() const noexcept override { return this; }
    bool get_info(file_info& out) const noexcept override;
    t_filestats get_filestats() const noexcept override;
    // Also file_info's: the lock is recursive, so holders of it may call this too.
    double get_length() const noexcept override;

private:
    static constexpr size_t prefix_length = 7;  // "file://"
    track_handle(std::shared_ptr<std::recursive_mutex> lock, int64_t id, track_columns_ptr columns,
                 size_t row) noexcept;
    ~track_handle() override = default;
    // The location's text follows the object.
    const char* location() const noexcept { return reinterpret_cast<const char*>(this + 1); }

    /* file_info: the view of the row (filling it does nothing: it is handed out const) */
    const char* meta_get(const char* name, size_t index) const noexcept override;
    size_t meta_get_count_by_name(const char* name) const noexcept override;
    size_t meta_get_count() const noexcept override { return columns_->field_count(row_); }
    const char* meta_enum_name(size_t field) const noexcept override;
    size_t meta_enum_value_count(size_t field) const noexcept override;
    const char* meta_enum_value(size_t field, size_t index) const noexcept override;
    void reset() noexcept override {}
    void meta_add(const char*, const char*) noexcept override {}
    void set_length(double) noexcept override {}

    std::shared_ptr<std::recursive_mutex> lock_;
    const int64_t id_;
    track_columns_ptr columns_;
    uint32_t row_;
    std::atomic<int> refs_{0};
};

}  // namespace host
