/*
 * Copies text to an output string and replaces whatever could act on a terminal with a visible
 * escape. Printable ASCII is handled byte by byte, and everything from 0x80 up goes through the
 * UTF-8 decoder, which decides between a raw copy, a code point escape and a byte escape. Both
 * public functions share the one loop; display_text merely starts it with an empty string.
 */
#include "host/common/display_text.h"

#include "sdk/utf8.h"

namespace host {

namespace {

// "\\x1b" for a byte, "\\u0085" for a code point.
void append_escape(std::string_view prefix, unsigned value, int digits, std::string& out) {
    static constexpr char hex[] = "0123456789abcdef";
    out += prefix;
    // Writes the highest digit first. With four digits the shifts are 12, 8, 4 and 0, so 0x85
    // becomes 0085 with its leading zeros.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

}  // namespace

void append_display_text(std::string_view text, std::string& out) {
    out.reserve(out.size() + text.size());
    size_t i = 0;
    while (i < text.size()) {
        // The cast matters where char is signed: a byte such as 0xC3 would be negative and fall
        // into the control character range below.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        if (byte == '\t') {
            out += "\\t";
            ++i;
            continue;
        }
        if (byte < 0x80) {  // other C0 controls and DEL
            append_escape("\\x", byte, 2, out);
            ++i;
            continue;
        }
        // A length of 0 means that no well-formed sequence starts here. Just one byte is then
        // escaped and decoding resumes at the next, so a stray byte does not swallow the valid
        // text after it.
        mxd::utf8_step step = mxd::utf8_next(text.substr(i));
        if (step.length == 0) {
            append_escape("\\x", byte, 2, out);
            ++i;
        } else if (step.code_point <= 0x9F) {  // C1 controls
            append_escape("\\u", static_cast<unsigned>(step.code_point), 4, out);
            i += step.length;
        } else {
            out.append(text.substr(i, step.length));
            i += step.length;
        }
    }
}

std::string display_text(std::string_view text) {
    std::string out;
    append_display_text(text, out);
    return out;
}

}  // namespace host
