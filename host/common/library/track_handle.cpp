/*
 * Implements the handle of one library track: an id and a path of its own, plus a row number in a
 * track_columns store that handles can share. Tag reads are forwarded to that row, and move_to()
 * switches the handle to another store or row while id and path stay. get_info(), get_filestats()
 * and get_length() take the shared lock themselves; the meta_ readers and move_to() take none.
 */
#include "host/common/library/track_handle.h"

#include <cstring>
#include <new>
#include <utility>

#include "host/common/library/track_record.h"

namespace host {

service_ptr_t<track_handle> track_handle::make(std::shared_ptr<std::recursive_mutex> lock,
                                               int64_t id, std::string_view path,
                                               track_columns_ptr columns, size_t row) {
    // The object and its path share one block, the text directly behind the object. For "/a.mp3"
    // that is prefix_length + 6 + 1 extra bytes.
    void* memory = ::operator new(sizeof(track_handle) + prefix_length + path.size() + 1);
    auto* h = new (memory) track_handle(std::move(lock), id, std::move(columns), row);
    auto* text = reinterpret_cast<char*>(h + 1);
    std::memcpy(text, file_location_prefix, prefix_length);
    std::memcpy(text + prefix_length, path.data(), path.size());
    text[prefix_length + path.size()] = '\0';
    return service_ptr_t<track_handle>(h);
}

// Must not throw, as nothing would free the raw block make() has allocated. The row is kept in 32
// bits.
track_handle::track_handle(std::shared_ptr<std::recursive_mutex> lock, int64_t id,
                           track_columns_ptr columns, size_t row) noexcept
    : lock_(std::move(lock)),
      id_(id),
      columns_(std::move(columns)),
      row_(static_cast<uint32_t>(row)) {}

int track_handle::service_release() noexcept {
    int n = --refs_;
    if (n == 0) {
        // Undoes make() in its two steps: the destructor drops the lock and store references, then
        // the raw block goes, path included. n was copied first because refs_ no longer exists
        // afterwards.
        this->~track_handle();
        ::operator delete(static_cast<void*>(this));
    }
    return n;
}

bool track_handle::service_query(const GUID& iid, void** out) noexcept {
    return mxd::detail::query_chain<metadb_handle>(this, iid, out);
}

// The old store loses this handle's reference and may be deleted with it, so pointers got earlier
// from the meta_ readers may no longer be valid.
void track_handle::move_to(track_columns_ptr columns, size_t row) noexcept {
    columns_ = std::move(columns);
    row_ = static_cast<uint32_t>(row);
}

bool track_handle::get_info(file_info& out) const noexcept {
    // The mutex is recursive, so a thread already holding it can call this.
    std::lock_guard guard(*lock_);
    out.reset();
    for (size_t f = 0; f < meta_get_count(); ++f)
        for (size_t v = 0; v < meta_enum_value_count(f); ++v)
            out.meta_add(meta_enum_name(f), meta_enum_value(f, v));
    out.set_length(columns_->length(row_));
    return true;
}

t_filestats track_handle::get_filestats() const noexcept {
    std::lock_guard guard(*lock_);
    t_filestats s;
    s.m_size = columns_->size(row_);
    const int64_t mtime_ns = columns_->mtime_ns(row_);
    // Nanoseconds become whole seconds: 1500000000 gives 1. A negative time would turn into a huge
    // unsigned number, so it gives 0.
    s.m_timestamp = mtime_ns > 0 ? static_cast<uint64_t>(mtime_ns / 1000000000) : 0;
    return s;
}

double track_handle::get_length() const noexcept {
    std::lock_guard guard(*lock_);
    return columns_->length(row_);
}

const char* track_handle::meta_get(const char* name, size_t index) const noexcept {
    // A null name is treated like one the track lacks; an index past the field's values gives null
    // from value().
    const size_t f = name ? columns_->find(row_, name) : track_columns::npos;
    return f == track_columns::npos ? nullptr : columns_->value(row_, f, index);
}

size_t track_handle::meta_get_count_by_name(const char* name) const noexcept {
    const size_t f = name ? columns_->find(row_, name) : track_columns::npos;
    return f == track_columns::npos ? 0 : columns_->value_count(row_, f);
}

const char* track_handle::meta_enum_name(size_t field) const noexcept {
    return columns_->field_name(row_, field);
}

size_t track_handle::meta_enum_value_count(size_t field) const noexcept {
    return columns_->value_count(row_, field);
}

const char* track_handle::meta_enum_value(size_t field, size_t index) const noexcept {
    return columns_->value(row_, field, index);
}

}  // namespace host
