/*
 * Splits URL-encoded text into fields and decodes them. Splitting has to come first: a decoded
 * "%26" or "%3D" is part of a value and must not act as a separator.
 */
#include "form_text.h"

namespace mxd::standin {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string form_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            // The bounds check comes before the digits are read. "%41" gives 4 * 16 + 1 = 65, "A",
            // while a trailing "%4" stays as it is.
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The pairs are views into text, which must outlive them.
std::vector<std::pair<std::string_view, std::string_view>> split_form(std::string_view text) {
    std::vector<std::pair<std::string_view, std::string_view>> fields;
    while (!text.empty()) {
        size_t amp = text.find('&');
        std::string_view field = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
        if (field.empty()) continue;
        // Only the first '=' separates, so "a=b=c" gives "a" and "b=c".
        size_t eq = field.find('=');
        if (eq == std::string_view::npos)
            fields.emplace_back(field, std::string_view{});
        else
            fields.emplace_back(field.substr(0, eq), field.substr(eq + 1));
    }
    return fields;
}

void add_form_fields(std::string_view text, params& out) {
    // Adds to what out already holds; a repeated name keeps all its values.
    for (auto [name, value] : split_form(text)) out.emplace(form_decode(name), form_decode(value));
}

// An absent parameter and an empty one look the same to the caller.
std::string param_value(const params& p, const std::string& name) {
    auto it = p.find(name);
    return it == p.end() ? std::string{} : it->second;
}

}  // namespace mxd::standin
