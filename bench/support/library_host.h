// A host with nothing but library tracks and the database lock, for the matching benchmarks. The
// tracks live where mixdrift-host keeps them: rows of one track_columns store, read through thin
// track_handle objects, so the index build reads the library as it does in the host.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "host/common/library/track_columns.h"
#include "host/common/library/track_handle.h"
#include "sdk/services/host_api.h"

namespace mxd::bench {

class bench_host final : public host_api {
public:
    bench_host() { foobar2000_get_interface(this, nullptr)->services_init(true); }
    service_base* find_service(const GUID& g) noexcept override {
        if (!(g == metadb::class_guid)) return nullptr;
        lock_.service_add_ref();
        return static_cast<metadb*>(&lock_);
    }
    // The library's lock, which the tracks' handles share.
    const std::shared_ptr<std::recursive_mutex>& library_lock() const { return lock_.m; }

private:
    struct lock_impl : metadb {
        MXD_IMPLEMENTS(metadb)
        std::shared_ptr<std::recursive_mutex> m = std::make_shared<std::recursive_mutex>();
        void database_lock() noexcept override { m->lock(); }
        void database_unlock() noexcept override { m->unlock(); }
    };
    service_static_t<lock_impl> lock_;
};

// The one host of a benchmark program, made on first use.
inline bench_host& host() {
    static bench_host h;
    return h;
}

// Fills one store the way the host fills it from its profile: room for the expected tracks made
// at once, each track's row and handle (ids from 1), then its tags, the room left given back at
// the end. The host reads a track's tags ordered by field name; callers add them in that order.
class library_builder {
public:
    explicit library_builder(size_t expected) : columns_(::host::track_columns::make()) {
        columns_->expect_rows(expected);
        handles_.reserve(expected);
    }
    // A new track at this file path (its location is "file://" + path).
    void add_track(std::string_view path, uint64_t size, double seconds) {
        const size_t row = columns_->add_track(size, 0, seconds);
        handles_.emplace_back(::host::track_handle::make(
            host().library_lock(), static_cast<int64_t>(handles_.size() + 1), path, columns_, row));
    }
    // A tag of the track added last.
    void tag(std::string_view name, std::string_view value) { columns_->add(name, value); }
    // Filling is over: the handles, in the order added.
    std::vector<metadb_handle_ptr> finish() {
        columns_->shrink();
        return std::move(handles_);
    }

private:
    ::host::track_columns_ptr columns_;
    std::vector<metadb_handle_ptr> handles_;
};

}  // namespace mxd::bench
