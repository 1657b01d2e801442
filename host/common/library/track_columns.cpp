#include "host/common/library/track_columns.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "sdk/services/metadb.h"

namespace host {

namespace {
// Offsets are 32 bits: a store holds up to 4 GiB of text.
uint32_t offset_of(size_t n) {
    if (n > std::numeric_limits<uint32_t>::max()) throw std::length_error("track store full");
    return static_cast<uint32_t>(n);
}
}  // namespace

void track_columns::expect_rows(size_t n) {
    expected_rows_ = n;
    sizes_.reserve(n);
    mtimes_.reserve(n);
    lengths_.reserve(n);
    field_begin_.reserve(n + 1);
}

size_t track_columns::add_track(uint64_t size, int64_t mtime_ns, double length) {
    // Growing by half at a time would copy the texts again and again: from a sample of tracks,
    // room for all of them, a tenth more.
    constexpr size_t sample = 1024;
    if (rows() == sample && expected_rows_ > sample) {
        const double scale = 1.1 * static_cast<double>(expected_rows_) / sample;
        text_.reserve(static_cast<size_t>(static_cast<double>(text_.size()) * scale));
        fields_.reserve(static_cast<size_t>(static_cast<double>(fields_.size()) * scale));
        values_.reserve(static_cast<size_t>(static_cast<double>(values_.size()) * scale));
    }
    if (field_begin_.empty()) {
        field_begin_.push_back(0);
        fields_.push_back({0, 0});  // the end marker
    }
    sizes_.push_back(size);
    mtimes_.push_back(mtime_ns);
    lengths_.push_back(length);
    field_begin_.push_back(field_begin_.back());
    row_names_ = 0;
    return sizes_.size() - 1;
}

inline uint32_t track_columns::intern(std::string_view name) {
    // Names come in the same order track after track: the one after the last is tried first
    // (after the last of all, the first).
    const size_t next = last_name_ + 1 < names_.size() ? last_name_ + 1 : 0;
    if (next < names_.size() && names_[next] == name)
        return last_name_ = static_cast<uint32_t>(next);
    return last_name_ = find_or_add_name(name);
}

uint32_t track_columns::find_or_add_name(std::string_view name) {
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<uint32_t>(i);
    const uint32_t id = offset_of(names_.size());
    uint32_t key = id;
    for (uint32_t i = 0; i < id; ++i)
        if (same_field_name(names_[i], name)) {
            key = same_name_[i];
            break;
        }
    names_.emplace_back(name);
    same_name_.push_back(key);
    return id;
}

inline uint32_t track_columns::append_text(std::string_view s) {
    const uint32_t at = offset_of(text_.size() + s.size() + 1);
    char* out = text_.extend(s.size() + 1);
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = '\0';
    return at - static_cast<uint32_t>(s.size() + 1);
}

bool track_columns::add_to_field(uint32_t key, uint32_t text_at) {
    const size_t row = rows() - 1;
    const size_t begin = field_begin_[row], end = field_end(row);
    // The end marker is fields_[end]: its first is where this row's values end.
    if (end > begin && same_name_[fields_[end - 1].name] == key) {
        values_.push_back(text_at);
        ++fields_[end].first;
        return true;
    }
    for (size_t f = begin; f < end; ++f) {
        if (same_name_[fields_[f].name] != key) continue;
        // Keep each field's values together: insert after its last one.
        values_.insert(fields_[f + 1].first, text_at);
        for (size_t later = f + 1; later <= end; ++later) ++fields_[later].first;
        return true;
    }
    return false;
}

void track_columns::add(std::string_view name, std::string_view value) {
    const uint32_t name_id = intern(name), key = same_name_[name_id];
    const uint32_t text_at = append_text(value);
    // Most values start a field: one whose name the row has not had needs no search.
    const uint64_t bit = key < 64 ? uint64_t{1} << key : 0;
    if ((bit == 0 || (row_names_ & bit) != 0) && add_to_field(key, text_at)) return;
    row_names_ |= bit;
    const uint32_t first = offset_of(values_.size());
    values_.push_back(text_at);
    fields_.back() = {name_id, first};
    fields_.push_back({0, first + 1});
    ++field_begin_.back();
}

void track_columns::shrink() {
    sizes_.shrink_to_fit();
    mtimes_.shrink_to_fit();
    lengths_.shrink_to_fit();
    field_begin_.shrink_to_fit();
    fields_.shrink_to_fit();
    values_.shrink_to_fit();
    text_.shrink_to_fit();
}

void track_columns::add_copy_of(const track_columns& from, size_t row) {
    add_track(from.size(row), from.mtime_ns(row), from.length(row));
    for (size_t f = 0; f < from.field_count(row); ++f)
        for (size_t v = 0; v < from.value_count(row, f); ++v)
            add(from.field_name(row, f), from.value(row, f, v));
}

size_t track_columns::find(size_t row, std::string_view name) const noexcept {
    const size_t begin = field_begin_[row], end = field_end(row);
    for (size_t f = begin; f < end; ++f)
        if (same_field_name(names_[fields_[f].name], name)) return f - begin;
    return npos;
}

}  // namespace host
