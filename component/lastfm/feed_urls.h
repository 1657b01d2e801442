// Composition of feed request URLs: pure functions of their inputs, no settings, no I/O.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace mxd::lastfm {

// Percent-encodes every byte outside letters, digits and "-._~" as %XX (upper-case hex), so a
// value can neither end its field nor break the request line.
std::string escape_query_value(std::string_view value);

// One "&name=value" of a query; value is inserted as given (escape it first where needed).
struct query_field {
    std::string_view name;
    std::string_view value;
};

// base + "/2.0/?method=" method, then every field in order, then "&api_key=" api_key.
std::string feed_url(std::string_view base, std::string_view method,
                     std::initializer_list<query_field> fields, std::string_view api_key);

}  // namespace mxd::lastfm
