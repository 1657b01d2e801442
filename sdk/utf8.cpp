/*
 * Builds case-folded, composed keys with utf8proc and orders texts by comparing those keys byte by
 * byte. ASCII text takes shortcuts around utf8proc: a key is made by lowering letters, and two
 * ASCII texts are compared without building keys. Other text is split into valid runs that are
 * folded one at a time, with the invalid bytes copied between them.
 */
#include "sdk/utf8.h"

#include <utf8proc.h>

#include <cstdlib>
#include <cstring>

namespace mxd {

namespace {

constexpr auto fold_options =
    static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD);

bool is_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Folds one run of valid UTF-8.
void fold_valid_run(std::string_view run, std::string& out) {
    if (run.empty()) return;
    utf8proc_uint8_t* mapped = nullptr;
    utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(run.data()),
                                      static_cast<utf8proc_ssize_t>(run.size()), &mapped,
                                      fold_options);
    if (n >= 0 && mapped)
        out.append(reinterpret_cast<const char*>(mapped), static_cast<size_t>(n));
    else
        out.append(run);  // cannot happen for a valid run; keep the bytes rather than lose them
    // utf8proc_map hands over a malloc'ed buffer, so it must go back through free, which also
    // accepts null.
    std::free(mapped);
}

}  // namespace

void utf8_fold_key_append(std::string_view text, std::string& out) {
    if (is_ascii(text)) {
        // Only the part appended here is lowered; what the caller already had in out stays
        // untouched.
        size_t at = out.size();
        out.append(text);
        for (size_t i = at; i < out.size(); ++i) out[i] = ascii_lower(out[i]);
        return;
    }
    // Walk valid runs; an invalid byte goes into the key unchanged.
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    size_t size = text.size(), run_start = 0, i = 0;
    while (i < size) {
        utf8proc_int32_t cp;
        utf8proc_ssize_t len =
            utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(size - i), &cp);
        if (len > 0) {
            i += static_cast<size_t>(len);
            continue;
        }
        // For the bytes 'A', FF, 'B' this folds "A" to "a", copies FF and starts a new run at 'B',
        // which the call after the loop folds.
        fold_valid_run(text.substr(run_start, i - run_start), out);
        out.push_back(text[i]);
        ++i;
        run_start = i;
    }
    fold_valid_run(text.substr(run_start), out);
}

std::string utf8_fold_key(std::string_view text) {
    std::string key;
    key.reserve(text.size());
    utf8_fold_key_append(text, key);
    return key;
}

utf8_step utf8_next(std::string_view text) noexcept {
    if (text.empty()) return {};
    utf8proc_int32_t cp = -1;
    utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                          static_cast<utf8proc_ssize_t>(text.size()), &cp);
    if (n <= 0 || cp < 0) return {};
    return {static_cast<char32_t>(cp), static_cast<size_t>(n)};
}

int fold_key_compare(std::string_view a, std::string_view b) noexcept {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    // memcmp compares unsigned bytes, so 0x80 and above sort after ASCII even where char is
    // signed. An empty view may hold a null pointer, hence the test of n.
    int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int fold_key_compare_prefix(std::string_view a, std::string_view b) noexcept {
    // With b "abc", "abcd" is cut to "abc" and gives 0, while "ab" stays whole and orders before
    // it.
    if (a.size() >= b.size()) a = a.substr(0, b.size());
    return fold_key_compare(a, b);
}

}  // namespace mxd

namespace {

// Only when both texts are ASCII throughout: a later combining mark could otherwise compose with
// an earlier letter and change the order.
bool ascii_compare(std::string_view a, std::string_view b, int& result) {
    for (unsigned char c : a)
        if (c >= 0x80) return false;
    for (unsigned char c : b)
        if (c >= 0x80) return false;
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) {
            result = x < y ? -1 : 1;
            return true;
        }
    }
    result = a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    return true;
}

}  // namespace

int stricmp_utf8(std::string_view a, std::string_view b) {
    int r;
    // The shortcut gives the order the keys would give, since the key of an ASCII text is that
    // text in lower case.
    if (ascii_compare(a, b, r)) return r;
    return mxd::fold_key_compare(mxd::utf8_fold_key(a), mxd::utf8_fold_key(b));
}

int stricmp_utf8_ex(const char* a, size_t len_a, const char* b, size_t len_b) {
    return stricmp_utf8(std::string_view(a, len_a), std::string_view(b, len_b));
}

int stricmp_utf8_partial(std::string_view a, std::string_view b) {
    // The cut must be made on keys, as folding changes lengths: "straße" has the key "strasse", so
    // it begins with "STRASS".
    return mxd::fold_key_compare_prefix(mxd::utf8_fold_key(a), mxd::utf8_fold_key(b));
}
