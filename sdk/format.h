// printf-style formatting where every value is an argument, never part of the format: "%s",
// "%u" and "%d" each take the next argument's text, "%%" is a percent sign. Missing arguments
// format as nothing, so a caller mistake never reads memory it should not.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace mxd {

namespace detail {
inline std::string format_arg(std::string_view s) { return std::string(s); }
inline std::string format_arg(const char* s) { return s ? std::string(s) : std::string(); }
inline std::string format_arg(const std::string& s) { return s; }
template <std::integral T>
std::string format_arg(T v) {
    return std::to_string(v);
}
std::string format_list(std::string_view fmt, const std::string* args, size_t count);
}  // namespace detail

template <class... A>
std::string format(std::string_view fmt, const A&... args) {
    const std::string texts[sizeof...(A) + 1] = {detail::format_arg(args)..., std::string()};
    return detail::format_list(fmt, texts, sizeof...(A));
}

}  // namespace mxd
