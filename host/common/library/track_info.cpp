/*
 * Keeps field names and values as offsets into one text buffer, so the indexes stay valid when
 * that buffer grows. Adding writes the text first and then records where it went; a lookup turns a
 * field's first and count into a slot of values_, and that slot into a C string. The strings
 * handed out point into the buffer and must not be used after the object is changed.
 */
#include "host/common/library/track_info.h"

#include <cstring>

namespace host {

namespace {
// Folds A to Z alone, so the bytes of other UTF-8 characters compare as they are: "ARTIST" equals
// "artist", but "É" and "é" differ.
bool ascii_iequal(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}
}  // namespace

std::string_view track_info::name_of(const field& f) const noexcept {
    return std::string_view(text_.data() + f.name, f.name_length);
}

uint32_t track_info::append_text(std::string_view s) {
    auto at = static_cast<uint32_t>(text_.size());
    text_.append(s);
    // The NUL lets the getters return a plain C string from the middle of the buffer.
    text_.push_back('\0');
    return at;
}

track_info track_info::compact_copy() const {
    track_info out;
    out.text_.reserve(text_.size());
    out.text_.assign(text_);
    out.fields_.reserve(fields_.size());
    out.fields_.assign(fields_.begin(), fields_.end());
    out.values_.reserve(values_.size());
    out.values_.assign(values_.begin(), values_.end());
    out.length_ = length_;
    return out;
}

void track_info::reserve(size_t text_bytes, size_t fields, size_t values) {
    text_.reserve(text_bytes);
    fields_.reserve(fields);
    values_.reserve(values);
}

const track_info::field* track_info::find(std::string_view name) const noexcept {
    for (const auto& f : fields_)
        if (ascii_iequal(name_of(f), name)) return &f;
    return nullptr;
}

void track_info::add(std::string_view name, std::string_view value) {
    // The last field's values end values_, so appending keeps them together without moving another
    // field.
    if (!fields_.empty() && ascii_iequal(name_of(fields_.back()), name)) {
        values_.push_back(append_text(value));
        ++fields_.back().count;
        return;
    }
    if (const field* existing = find(name)) {
        // Keep each field's values together: insert after its last one.
        auto& f = fields_[static_cast<size_t>(existing - fields_.data())];
        // With artist at first 0, count 1 and title at first 1, a second artist value goes to slot
        // 0 + 1 = 1; artist's count becomes 2 and title's first becomes 2.
        values_.insert(values_.begin() + f.first + f.count, append_text(value));
        ++f.count;
        // A field has at least one value, so no two share a first and the comparison picks exactly
        // the fields behind this one.
        for (auto& later : fields_)
            if (later.first > f.first) ++later.first;
        return;
    }
    uint32_t name_at = append_text(name);
    fields_.push_back({name_at, static_cast<uint32_t>(name.size()),
                       static_cast<uint32_t>(values_.size()), 1});
    values_.push_back(append_text(value));
}

const char* track_info::meta_get(const char* name, size_t index) const noexcept {
    const field* f = name ? find(name) : nullptr;
    return f && index < f->count ? text_.c_str() + values_[f->first + index] : nullptr;
}

size_t track_info::meta_get_count_by_name(const char* name) const noexcept {
    const field* f = name ? find(name) : nullptr;
    return f ? f->count : 0;
}

const char* track_info::meta_enum_name(size_t i) const noexcept {
    return i < fields_.size() ? text_.c_str() + fields_[i].name : nullptr;
}

size_t track_info::meta_enum_value_count(size_t i) const noexcept {
    return i < fields_.size() ? fields_[i].count : 0;
}

const char* track_info::meta_enum_value(size_t i, size_t v) const noexcept {
    return i < fields_.size() && v < fields_[i].count
               ? text_.c_str() + values_[fields_[i].first + v]
               : nullptr;
}

void track_info::reset() noexcept {
    text_.clear();
    fields_.clear();
    values_.clear();
    length_ = 0;
}

void track_info::meta_add(const char* name, const char* value) noexcept {
    if (!name || !value) return;
    try {
        add(name, value);
    } catch (...) {  // out of memory: the value is left out
    }
}

}  // namespace host
