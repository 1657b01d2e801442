#include "host/common/library/track_handle.h"

#include <utility>

namespace host {

track_handle::track_handle(std::shared_ptr<std::recursive_mutex> lock, int64_t id,
                           std::string location, uint64_t size, int64_t mtime_ns,
                           track_info&& info)
    : lock_(std::move(lock)),
      id_(id),
      location_(std::move(location)),
      size_(size),
      mtime_ns_(mtime_ns),
      info_(std::move(info)) {}

void track_handle::update(uint64_t size, int64_t mtime_ns, track_info&& info) {
    size_ = size;
    mtime_ns_ = mtime_ns;
    info_ = std::move(info);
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
    s.m_timestamp = mtime_ns_ > 0 ? static_cast<uint64_t>(mtime_ns_ / 1000000000) : 0;
    return s;
}

double track_handle::get_length() const noexcept {
    std::lock_guard guard(*lock_);
    return info_.get_length();
}

}  // namespace host
