/*
 * Keeps tags as a list of named fields with one or more values each, and answers lookups by name
 * or by position. Name lookups go through find, which gives null for an absent name; the getters
 * turn that, or an index past the end, into null or 0. The strings handed out point into fields_,
 * so rely on them no longer than the next meta_add or reset.
 */
#include "sdk/file_info_impl.h"

#include <string_view>

// The name's length once, not at every field: the index build asks each track for five fields.
const file_info_impl::field* file_info_impl::find(const char* name) const noexcept {
    const std::string_view wanted(name);
    for (const auto& f : fields_)
        if (same_field_name(f.name, wanted)) return &f;
    return nullptr;
}

const char* file_info_impl::meta_get(const char* name, size_t index) const noexcept {
    const field* f = find(name);
    return f && index < f->values.size() ? f->values[index].c_str() : nullptr;
}

size_t file_info_impl::meta_get_count_by_name(const char* name) const noexcept {
    const field* f = find(name);
    return f ? f->values.size() : 0;
}

const char* file_info_impl::meta_enum_name(size_t i) const noexcept {
    return i < fields_.size() ? fields_[i].name.c_str() : nullptr;
}

size_t file_info_impl::meta_enum_value_count(size_t i) const noexcept {
    return i < fields_.size() ? fields_[i].values.size() : 0;
}

const char* file_info_impl::meta_enum_value(size_t i, size_t v) const noexcept {
    return i < fields_.size() && v < fields_[i].values.size() ? fields_[i].values[v].c_str()
                                                               : nullptr;
}

void file_info_impl::reset() noexcept {
    fields_.clear();
    length_ = 0;
}

void file_info_impl::meta_add(const char* name, const char* value) noexcept {
    try {
        // A repeated name gains a further value in its existing field: adding ARTIST twice leaves
        // one field with two values.
        for (auto& f : fields_)
            if (same_field_name(f.name, name)) {
                f.values.emplace_back(value);
                return;
            }
        fields_.push_back(field{name, {value}});
    } catch (...) {
    }
}
