// URL-encoded text: query strings and application/x-www-form-urlencoded bodies.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mxd::standin {

// Request parameters by name, sorted by name as the signature needs them.
using params = std::multimap<std::string, std::string>;

// Decodes %XX and '+' (as a space); a '%' not followed by two hex digits is kept as it is.
std::string form_decode(std::string_view text);

// Splits "a=1&b=2" into raw (still encoded) name/value pairs; a field without '=' has an empty
// value, empty fields are skipped.
std::vector<std::pair<std::string_view, std::string_view>> split_form(std::string_view text);

// Adds the decoded fields of text to out.
void add_form_fields(std::string_view text, params& out);

// First value of name, or "" when absent.
std::string param_value(const params& p, const std::string& name);

}  // namespace mxd::standin
