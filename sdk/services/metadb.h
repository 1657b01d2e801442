// Tracks of the media library: handles, their information, the database lock, the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sdk/service.h"

// Whether two field names are the same name: equal apart from ASCII case.
inline bool same_field_name(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Track information: tag fields with one or more values each (value 0 is the first), and the
// length in seconds. Field names compare without regard to ASCII case (same_field_name).
class file_info {
public:
    // Null when the field is absent or has fewer values.
    virtual const char* meta_get(const char* name, size_t index) const noexcept = 0;
    virtual size_t meta_get_count_by_name(const char* name) const noexcept = 0;
    virtual double get_length() const noexcept = 0;

    // Enumeration, for listings.
    virtual size_t meta_get_count() const noexcept = 0;
    virtual const char* meta_enum_name(size_t field) const noexcept = 0;
    virtual size_t meta_enum_value_count(size_t field) const noexcept = 0;
    virtual const char* meta_enum_value(size_t field, size_t index) const noexcept = 0;

    // Filling (the host copies into an object of the caller's).
    virtual void reset() noexcept = 0;
    virtual void meta_add(const char* name, const char* value) noexcept = 0;
    virtual void set_length(double seconds) noexcept = 0;

    bool meta_exists(const char* name) const noexcept { return meta_get_count_by_name(name) > 0; }

protected:
    virtual ~file_info() = default;
};

struct t_filestats {
    uint64_t m_size = 0;       // bytes
    uint64_t m_timestamp = 0;  // modification time, seconds since the epoch
};

// One library track. The host hands out one object per track, so two handles of the same track
// are the same pointer.
class metadb_handle : public service_base {
    MXD_INTERFACE(metadb_handle, service_base, "{9FC78FD8-5318-4D86-B83B-CDA1DC88DAF0}")
    // The location, e.g. "file:///music/a.flac"; valid as long as the handle.
    virtual const char* get_location() const noexcept = 0;
    // A view of the information, valid only while the caller holds the database lock;
    // null when the host has none for this track.
    virtual const file_info* get_info_locked() const noexcept = 0;
    // Copies the information; false when the host has none.
    virtual bool get_info(file_info& out) const noexcept = 0;
    virtual t_filestats get_filestats() const noexcept = 0;
    virtual double get_length() const noexcept = 0;
};

using metadb_handle_ptr = service_ptr_t<metadb_handle>;
using metadb_handle_list = std::vector<metadb_handle_ptr>;

// Receives handles from the host; the receiver takes its own reference.
class handle_sink {
public:
    virtual void add(metadb_handle* handle) noexcept = 0;

protected:
    virtual ~handle_sink() = default;
};

class handle_sink_list final : public handle_sink {
public:
    explicit handle_sink_list(metadb_handle_list& out) : out_(out) {}
    void add(metadb_handle* handle) noexcept override {
        try {
            out_.emplace_back(handle);
        } catch (...) {
        }
    }

private:
    metadb_handle_list& out_;
};

class metadb : public service_base {
    MXD_INTERFACE(metadb, service_base, "{609D48C8-C6A6-4784-8BBD-FDD32BF0740E}")
    virtual void database_lock() noexcept = 0;
    virtual void database_unlock() noexcept = 0;
};

class library_manager : public service_base {
    MXD_INTERFACE(library_manager, service_base, "{FEBD85B5-C12D-45B5-B55D-0D3F432B0C6B}")
    virtual void get_all_items(handle_sink& out) noexcept = 0;
};
