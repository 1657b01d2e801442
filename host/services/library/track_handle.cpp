/*
 * Holds one track's information and hands out copies of it under a lock shared with the handle's
 * creator. The constructor and later changes both fill it through update.
 */
#include "host/services/library/track_handle.h"

#include <utility>

namespace host {

track_handle::track_handle(std::shared_ptr<std::recursive_mutex> lock, int64_t id,
                           track_record&& record)
    : lock_(std::move(lock)), id_(id), location_(file_location_prefix + record.path) {
    update(std::move(record));
}

// Takes no lock itself, so the caller must hold it once other threads can reach the handle.
// record.path is not read here: the location stays as constructed.
void track_handle::update(track_record&& record) {
    size_ = record.size;
    mtime_ns_ = record.mtime_ns;
    info_.reset();
    for (const auto& [field, value] : record.tags) info_.meta_add(field.c_str(), value.c_str());
    info_.set_length(record.length);
}

bool track_handle::get_info(file_info& out) const noexcept {
    std::lock_guard guard(*lock_);
    out.reset();
    for (size_t f = 0; f < info_.meta_get_count(); ++f)
        for (size_t v = 0; v < info_.meta_enum_value_count(f); ++v)
            out.meta_add(info_.meta_enum_name(f), info_.meta_enum_value(f, v));
    out.set_length(info_.get_length());
    return true;
}

t_filestats track_handle::get_filestats() const noexcept {
    std::lock_guard guard(*lock_);
    t_filestats s;
    s.m_size = size_;
    // Nanoseconds become whole seconds, 1500000000 giving 1. A negative time gives 0, where the
    // unsigned cast would make it huge.
    s.m_timestamp = mtime_ns_ > 0 ? static_cast<uint64_t>(mtime_ns_ / 1000000000) : 0;
    return s;
}

double track_handle::get_length() const noexcept {
    std::lock_guard guard(*lock_);
    return info_.get_length();
}

}  // namespace host
