// A host with nothing but library tracks and the database lock, for the matching benchmarks.
#pragma once

#include <mutex>
#include <string>

#include "sdk/file_info_impl.h"
#include "sdk/services/host_api.h"

namespace mxd::bench {

class bench_track : public metadb_handle {
    MXD_IMPLEMENTS(metadb_handle)
public:
    bench_track(std::string path, uint64_t size, double seconds)
        : path_(std::move(path)), size_(size), seconds_(seconds) {
        info_.set_length(seconds);
    }
    file_info_impl& info() { return info_; }
    const char* get_location() const noexcept override { return path_.c_str(); }
    const file_info* get_info_locked() const noexcept override { return &info_; }
    bool get_info(file_info&) const noexcept override { return false; }
    t_filestats get_filestats() const noexcept override { return {size_, 0}; }
    double get_length() const noexcept override { return seconds_; }

private:
    std::string path_;
    uint64_t size_;
    double seconds_;
    file_info_impl info_;
};

class bench_host final : public host_api {
public:
    bench_host() { foobar2000_get_interface(this, nullptr)->services_init(true); }
    service_base* find_service(const GUID& g) noexcept override {
        if (!(g == metadb::class_guid)) return nullptr;
        lock_.service_add_ref();
        return static_cast<metadb*>(&lock_);
    }

private:
    struct lock_impl : metadb {
        MXD_IMPLEMENTS(metadb)
        std::recursive_mutex m;
        void database_lock() noexcept override { m.lock(); }
        void database_unlock() noexcept override { m.unlock(); }
    };
    service_static_t<lock_impl> lock_;
};

// The one host of a benchmark program, made on first use.
inline bench_host& host() {
    static bench_host h;
    return h;
}

}  // namespace mxd::bench
