/*
 * Builds feed URLs by plain concatenation; escaping is a separate step that callers apply to free
 * text before passing it as a field.
 */
#include "lastfm/feed_urls.h"

namespace mxd::lastfm {

namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string escape_query_value(std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // Taken as unsigned so that bytes from 0x80 up give table indexes of 0 to 15: "é" in UTF-8 is
    // C3 A9 and becomes "%C3%A9".
    for (unsigned char c : value) {
        if (is_unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string feed_url(std::string_view base, std::string_view method,
                     std::initializer_list<query_field> fields, std::string_view api_key) {
    std::string url;
    // Only a first estimate; the string grows if the fields need more.
    url.reserve(base.size() + 64);
    url.append(base).append("/2.0/?method=").append(method);
    for (const query_field& f : fields) url.append("&").append(f.name).append("=").append(f.value);
    url.append("&api_key=").append(api_key);
    return url;
}

}  // namespace mxd::lastfm
