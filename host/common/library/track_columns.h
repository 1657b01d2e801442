// The tags, length, size and time of many tracks in a few flat arrays: every value in one text
// buffer, each field name stored once for all tracks (they all use the same few), fixed-size
// records. A library of a million tracks is read at start, so a track may cost only a few dozen
// bytes beyond its text, and filling it only a few appends.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/common/library/flat_buffer.h"

namespace host {

class track_columns_ptr;

class track_columns {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    // An empty store, on the heap: handles share it by reference count.
    static track_columns_ptr make();
    track_columns(const track_columns&) = delete;
    track_columns& operator=(const track_columns&) = delete;

    // Filling. A new track (its row number is returned), then its values: a value whose name
    // equals (apart from ASCII case) one the track has already gets appended to that field.
    size_t add_track(uint64_t size, int64_t mtime_ns, double length);
    void add(std::string_view name, std::string_view value);
    // About this many tracks will be added: room for them is made at once, for their texts and
    // fields once the first ones show how much they need (spare room goes at shrink()).
    void expect_rows(size_t n);
    // Filling is over: gives back the room kept for growth.
    void shrink();
    // A store of one track: that row of another.
    void add_copy_of(const track_columns& from, size_t row);

    size_t rows() const noexcept { return sizes_.size(); }
    uint64_t size(size_t row) const noexcept { return sizes_[row]; }
    int64_t mtime_ns(size_t row) const noexcept { return mtimes_[row]; }
    double length(size_t row) const noexcept { return lengths_[row]; }

    // Defined below, in the header: a handle's every read of a tag goes through them.
    size_t field_count(size_t row) const noexcept;
    // The field of this name apart from ASCII case, or npos.
    size_t find(size_t row, std::string_view name) const noexcept;
    // Field numbers count within the row; null when out of range.
    const char* field_name(size_t row, size_t field) const noexcept;
    size_t value_count(size_t row, size_t field) const noexcept;
    const char* value(size_t row, size_t field, size_t index) const noexcept;

    // Shared by the handles reading it; deleted with its last reference.
    void add_ref() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() const noexcept {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

private:
    track_columns() = default;
    ~track_columns() = default;
    struct field_entry {
        uint32_t name;   // in names_
        uint32_t first;  // its first value in values_; the next field's first ends them
    };
    uint32_t intern(std::string_view name);
    uint32_t find_or_add_name(std::string_view name);
    uint32_t append_text(std::string_view s);
    // Appends the value to the last row's field of this name, if it has one.
    bool add_to_field(uint32_t key, uint32_t text_at);
    size_t field_end(size_t row) const noexcept { return field_begin_[row + 1]; }

    flat_buffer<uint64_t> sizes_;
    flat_buffer<int64_t> mtimes_;
    flat_buffer<double> lengths_;
    // Row r has fields [field_begin_[r], field_begin_[r + 1]); fields_ ends with one more
    // entry whose first ends the last field's values.
    flat_buffer<uint32_t> field_begin_;
    flat_buffer<field_entry> fields_;
    flat_buffer<uint32_t> values_;  // offsets in text_
    flat_buffer<char> text_;        // NUL-terminated values
    std::vector<std::string> names_;
    // For each name, the first one equal to it apart from ASCII case: fields compare by number.
    std::vector<uint32_t> same_name_;
    size_t expected_rows_ = 0;
    uint32_t last_name_ = 0;  // the name of the value added last
    uint64_t row_names_ = 0;  // bit k: the last row has a field of name key k (k < 64)
    mutable std::atomic<int> refs_{0};
};

// Holds one reference to a track_columns.
class track_columns_ptr {
public:
    track_columns_ptr() noexcept = default;
    explicit track_columns_ptr(track_columns* p) noexcept : p_(p) {
        if (p_) p_->add_ref();
    }
    track_columns_ptr(const track_columns_ptr& o) noexcept : track_columns_ptr(o.p_) {}
    track_columns_ptr(track_columns_ptr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    track_columns_ptr& operator=(track_columns_ptr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~track_columns_ptr() {
        if (p_) p_->release();
    }
    track_columns* get() const noexcept { return p_; }
    track_columns* operator->() const noexcept { return p_; }
    track_columns& operator*() const noexcept { return *p_; }

private:
    track_columns* p_ = nullptr;
};

inline size_t track_columns::field_count(size_t row) const noexcept {
    return field_end(row) - field_begin_[row];
}

inline const char* track_columns::field_name(size_t row, size_t field) const noexcept {
    return field < field_count(row) ? names_[fields_[field_begin_[row] + field].name].c_str()
                                    : nullptr;
}

inline size_t track_columns::value_count(size_t row, size_t field) const noexcept {
    if (field >= field_count(row)) return 0;
    const size_t f = field_begin_[row] + field;
    return fields_[f + 1].first - fields_[f].first;
}

inline const char* track_columns::value(size_t row, size_t field, size_t index) const noexcept {
    if (index >= value_count(row, field)) return nullptr;
    return text_.data() + values_[fields_[field_begin_[row] + field].first + index];
}

inline track_columns_ptr track_columns::make() {
    return track_columns_ptr(new track_columns);
}

}  // namespace host
