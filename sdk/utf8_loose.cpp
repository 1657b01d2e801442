#include "sdk/utf8_loose.h"

#include <utf8proc.h>

#include <cstring>
#include <iterator>
#include <vector>

namespace mxd {

namespace {

constexpr auto loose_options = static_cast<utf8proc_option_t>(
    UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT | UTF8PROC_CASEFOLD | UTF8PROC_IGNORE |
    UTF8PROC_STRIPMARK | UTF8PROC_LUMP);

utf8proc_int32_t apply_map(utf8proc_int32_t code_point, void* data) {
    auto map = reinterpret_cast<utf8_code_point_map>(data);
    char32_t to = map(static_cast<char32_t>(code_point));
    return to == 0 ? 0x200B : static_cast<utf8proc_int32_t>(to);  // ignorable, so dropped
}

// Folds a run of valid UTF-8 with utf8proc: decomposes into code points and encodes them again in
// the same buffer, one pass and no allocation for a run of ordinary length.
void fold_with_utf8proc(std::string_view run, std::string& out, utf8_code_point_map map) {
    if (run.empty()) return;
    const auto* text = reinterpret_cast<const utf8proc_uint8_t*>(run.data());
    const auto length = static_cast<utf8proc_ssize_t>(run.size());
    utf8proc_custom_func custom = map ? apply_map : nullptr;
    void* data = reinterpret_cast<void*>(map);
    utf8proc_int32_t local[128];
    std::vector<utf8proc_int32_t> large;
    utf8proc_int32_t* buffer = local;
    const utf8proc_ssize_t capacity = std::size(local);
    // Re-encoding needs one entry more than the code points take.
    utf8proc_ssize_t n =
        utf8proc_decompose_custom(text, length, buffer, capacity - 1, loose_options, custom, data);
    if (n >= capacity - 1) {
        large.resize(static_cast<size_t>(n) + 1);
        buffer = large.data();
        n = utf8proc_decompose_custom(text, length, buffer, n, loose_options, custom, data);
    }
    utf8proc_ssize_t bytes = n >= 0 ? utf8proc_reencode(buffer, n, loose_options) : n;
    if (bytes >= 0)
        out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bytes));
    else
        out.append(run);  // cannot happen for a valid run; keep the bytes rather than lose them
}

// The UTF-8 bytes of a code point below U+0800.
std::string short_utf8(char32_t c) {
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
}

}  // namespace

utf8_loose_folder::utf8_loose_folder(utf8_code_point_map map) : map_(map) {
    std::string folded;
    for (char32_t c = 0; c < short_folds_.size(); ++c) {
        folded.clear();
        if (c == 0)
            folded.push_back('\0');  // utf8proc reads a NUL as the end
        else
            fold_with_utf8proc(short_utf8(c), folded, map);
        short_fold& f = short_folds_[c];
        f.size = folded.size() <= sizeof f.text ? static_cast<uint8_t>(folded.size()) : long_fold;
        if (f.size != long_fold) std::memcpy(f.text, folded.data(), folded.size());
        if (c < ascii_folds_.size()) {
            ascii_folds_[c] = -1;
            if (f.size == 0) ascii_folds_[c] = 0;
            if (f.size == 1 && static_cast<unsigned char>(f.text[0]) < 0x80)
                ascii_folds_[c] = static_cast<int16_t>(f.text[0]);
        }
    }
}

// Characters of one and two bytes come from the table, longer runs from utf8proc. Splitting
// there changes nothing: marks are removed, so nothing composes across the boundary.
void utf8_loose_folder::append(std::string_view text, std::string& out) const {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        if (p[i] < 0x80 && ascii_folds_[p[i]] >= 0) {
            // Most text: a run of ASCII, one look-up per byte, written in place (it never grows).
            size_t at = out.size();
            size_t end = i;
            while (end < size && p[end] < 0x80 && ascii_folds_[p[end]] >= 0) ++end;
            out.resize(at + (end - i));
            char* to = out.data() + at;
            for (; i < end; ++i)
                if (int16_t folded = ascii_folds_[p[i]]) *to++ = static_cast<char>(folded);
            out.resize(static_cast<size_t>(to - out.data()));
            continue;
        }
        char32_t c = 0xFFFFFFFF;
        size_t length = 1;
        if (p[i] < 0x80) {
            c = p[i];
        } else if (p[i] >= 0xC2 && p[i] < 0xE0 && i + 1 < size && (p[i + 1] & 0xC0) == 0x80) {
            c = (char32_t{p[i]} & 0x1F) << 6 | (p[i + 1] & 0x3F);
            length = 2;
        }
        if (c < short_folds_.size() && short_folds_[c].size != long_fold) {
            const short_fold& f = short_folds_[c];
            if (f.size == 1)
                out.push_back(f.text[0]);
            else
                out.append(f.text, f.size);
            i += length;
            continue;
        }
        // A run of longer characters (or of short ones that fold long), up to the next ASCII byte.
        size_t start = i;
        while (i < size && p[i] >= 0x80) {
            utf8proc_int32_t cp;
            utf8proc_ssize_t n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(size - i), &cp);
            if (n <= 0) break;
            i += static_cast<size_t>(n);
        }
        append_run(text.substr(start, i - start), out);
        if (i == start) out.push_back(text[i++]);  // an invalid byte, kept
    }
}

void utf8_loose_folder::append_run(std::string_view run, std::string& out) const {
    fold_with_utf8proc(run, out, map_);
}

}  // namespace mxd
