#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "sdk/utf8.h"

namespace host {

// A JSON string literal of a text. Control characters (C0, DEL, C1) are written as \u escapes, so
// the output is also safe on a terminal; a byte that is not part of well-formed UTF-8 becomes
// U+FFFD, as JSON readers accept only UTF-8.
inline std::string json_string(std::string_view s) {
    std::string out = "\"";
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (mxd::utf8_step step = mxd::utf8_next(s.substr(i)); step.length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            if (step.code_point <= 0x9F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(step.code_point));
                out += buf;
            } else {
                out.append(s.substr(i, step.length));
            }
            i += step.length;
        }
    }
    return out + "\"";
}

}  // namespace host
