#include "sdk/utf8_loose.h"

#include <utf8proc.h>

#include <cstdlib>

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

void fold_valid_run(std::string_view run, std::string& out, utf8_code_point_map map) {
    if (run.empty()) return;
    utf8proc_uint8_t* mapped = nullptr;
    utf8proc_ssize_t n = utf8proc_map_custom(
        reinterpret_cast<const utf8proc_uint8_t*>(run.data()),
        static_cast<utf8proc_ssize_t>(run.size()), &mapped, loose_options,
        map ? apply_map : nullptr, reinterpret_cast<void*>(map));
    if (n >= 0 && mapped)
        out.append(reinterpret_cast<const char*>(mapped), static_cast<size_t>(n));
    else
        out.append(run);  // cannot happen for a valid run; keep the bytes rather than lose them
    std::free(mapped);
}

void append_ascii(unsigned char c, std::string& out, utf8_code_point_map map) {
    const bool alnum = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    char32_t cp = map && !alnum ? map(c) : c;
    if (cp >= 0x80) {  // the map may turn an ASCII character into another one only
        out.push_back(static_cast<char>(c));
        return;
    }
    if (cp >= 'A' && cp <= 'Z') cp += 32;
    if (cp != 0) out.push_back(static_cast<char>(cp));
}

}  // namespace

// ASCII bytes are handled here, runs of other code points by utf8proc. Splitting there changes
// nothing: marks are removed, so nothing composes across the boundary with an ASCII letter.
void utf8_loose_fold_append(std::string_view text, std::string& out, utf8_code_point_map map) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        if (p[i] < 0x80) {
            append_ascii(p[i++], out, map);
            continue;
        }
        size_t run_start = i;
        while (i < size && p[i] >= 0x80) {
            utf8proc_int32_t cp;
            utf8proc_ssize_t len =
                utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(size - i), &cp);
            if (len <= 0) break;
            i += static_cast<size_t>(len);
        }
        fold_valid_run(text.substr(run_start, i - run_start), out, map);
        if (i < size && p[i] >= 0x80) out.push_back(text[i++]);  // an invalid byte, kept
    }
}

}  // namespace mxd
