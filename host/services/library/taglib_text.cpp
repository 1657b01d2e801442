/*
 * Turns TagLib's UTF-16 units into UTF-8 in one pass: utf8_of joins surrogate pairs into code
 * points and append_utf8 writes each as one to four bytes. A single unpaired surrogate discards
 * the whole text.
 */
#include "host/services/library/taglib_text.h"

namespace host {

namespace {

bool is_lead_surrogate(unsigned u) { return u >= 0xd800 && u < 0xdc00; }
bool is_trail_surrogate(unsigned u) { return u >= 0xdc00 && u < 0xe000; }

// The first byte marks the length and holds the top bits, each later byte holds six more: 0x20ac
// becomes e2 82 ac.
void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

}  // namespace

std::string utf8_of(const TagLib::String& text) {
    // TagLib keeps UTF-16 units, one to a wchar_t.
    const wchar_t* unit = text.toCWString();
    const wchar_t* const end = unit + text.size();
    std::string out;
    out.reserve(text.size());
    while (unit != end) {
        // wchar_t can be wider than 16 bits and signed, so the mask keeps just the unit.
        unsigned cp = static_cast<unsigned>(*unit++) & 0xffff;
        if (is_lead_surrogate(cp)) {
            if (unit == end) return {};
            const unsigned trail = static_cast<unsigned>(*unit++) & 0xffff;
            if (!is_trail_surrogate(trail)) return {};
            // The units d83d de00 give 0x10000 + 0xf400 + 0x200 = 0x1f600.
            cp = 0x10000 + ((cp - 0xd800) << 10) + (trail - 0xdc00);
        } else if (is_trail_surrogate(cp)) {
            return {};
        }
        append_utf8(out, cp);
    }
    return out;
}

}  // namespace host
