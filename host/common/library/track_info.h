// Track information in three allocations: every name and value in one text buffer, and two
// small index arrays. A library of 100,000 tracks is built at every start, so this matters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/services/metadb.h"

namespace host {

class track_info final : public file_info {
public:
    track_info() = default;
    track_info(track_info&&) noexcept = default;
    track_info& operator=(track_info&&) noexcept = default;
    ~track_info() override = default;

    // Appends a value; a field named as the previous one (apart from ASCII case) gets the value
    // as its next one, as does any earlier field of that name.
    void add(std::string_view name, std::string_view value);
    void reserve(size_t text_bytes, size_t fields, size_t values);
    // A copy holding no more memory than its contents need (for the many infos of a library).
    track_info compact_copy() const;

    /* file_info */
    const char* meta_get(const char* name, size_t index) const noexcept override;
    size_t meta_get_count_by_name(const char* name) const noexcept override;
    double get_length() const noexcept override { return length_; }
    size_t meta_get_count() const noexcept override { return fields_.size(); }
    const char* meta_enum_name(size_t field) const noexcept override;
    size_t meta_enum_value_count(size_t field) const noexcept override;
    const char* meta_enum_value(size_t field, size_t index) const noexcept override;
    void reset() noexcept override;
    void meta_add(const char* name, const char* value) noexcept override;
    void set_length(double seconds) noexcept override { length_ = seconds; }

private:
    struct field {
        uint32_t name;  // offset in text_
        uint32_t name_length;
        uint32_t first;  // index in values_
        uint32_t count;
    };
    const field* find(std::string_view name) const noexcept;
    std::string_view name_of(const field& f) const noexcept;
    uint32_t append_text(std::string_view s);

    std::string text_;  // NUL-terminated names and values
    std::vector<field> fields_;
    std::vector<uint32_t> values_;  // offsets in text_, grouped by field
    double length_ = 0;
};

}  // namespace host
