/*
 * Holds tag fields and a length entirely by value, so copying the object copies the strings too
 * and the copies share nothing. reset empties both, after which the object can be filled again
 * through meta_add and set_length.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sdk/services/metadb.h"

// A plain, copyable file_info.
class file_info_impl final : public file_info {
public:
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
        std::string name;
        std::vector<std::string> values;
    };
    // Null when no field matches; the result points into fields_, so adding a field may leave it
    // dangling.
    const field* find(const char* name) const noexcept;
    std::vector<field> fields_;
    double length_ = 0;
};
