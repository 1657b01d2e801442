/*
 * Small text checks and encoders for HTTP requests, with no state between calls. The checks on
 * headers and URLs only answer yes or no and leave the reaction to the caller, while encode_form
 * builds a whole body from its fields.
 */
#include "host/common/http/request_text.h"

namespace host::http {

namespace {

void percent_encode(std::string& out, const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    // Read as unsigned char so that c >> 4 stays within 0 to 15 for bytes from 0x80 up. A space
    // becomes %20, not "+", and the two UTF-8 bytes C3 A9 become %C3%A9.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

}  // namespace

bool is_safe_header_text(const char* text) {
    for (const char* p = text; *p; ++p)
        if (*p == '\r' || *p == '\n') return false;
    return true;
}

bool has_control_bytes(const char* url) {
    // Bytes from 0x80 up pass; only the control characters below 0x20 and DEL count.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p; ++p)
        if (*p < 0x20 || *p == 0x7F) return true;
    return false;
}

bool carries_signature(const std::string& url) {
    size_t query = url.find('?');
    if (query == std::string::npos) return false;
    // The search starts at the "?", so a match lies at least one place after it and url[at - 1]
    // exists. The byte before must start a parameter: "?a=1&api_sig=x" counts, "?my_api_sig=x"
    // does not.
    for (size_t at = url.find("api_sig=", query); at != std::string::npos;
         at = url.find("api_sig=", at + 1))
        if (url[at - 1] == '?' || url[at - 1] == '&') return true;
    return false;
}

std::string encode_form(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        // After the first pair the body holds at least "=", so this test finds the first field
        // correctly even when its name and value are both empty.
        if (!body.empty()) body += '&';
        percent_encode(body, name);
        body += '=';
        percent_encode(body, value);
    }
    return body;
}

}  // namespace host::http
