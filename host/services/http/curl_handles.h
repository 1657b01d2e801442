// libcurl, wrapped once: owning handles that free themselves. Every other file of the HTTP client
// uses these instead of the raw calls.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

namespace host::http {

// Process-wide libcurl set-up; safe to call from any thread, any number of times. False when
// libcurl could not be initialised.
bool curl_ready() noexcept;

struct easy_deleter {
    void operator()(CURL* h) const noexcept { curl_easy_cleanup(h); }
};
struct multi_deleter {
    void operator()(CURLM* h) const noexcept { curl_multi_cleanup(h); }
};
struct slist_deleter {
    void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};
struct url_deleter {
    void operator()(CURLU* u) const noexcept { curl_url_cleanup(u); }
};
using easy_handle = std::unique_ptr<CURL, easy_deleter>;
using multi_handle = std::unique_ptr<CURLM, multi_deleter>;
using header_list = std::unique_ptr<curl_slist, slist_deleter>;
using url_handle = std::unique_ptr<CURLU, url_deleter>;

// Appends one line; false when out of memory (the list is unchanged then).
bool append_header(header_list& list, const std::string& line);

// The host name of an absolute URL as libcurl parses it ("[::1]" for IPv6), or "" when it does
// not parse.
std::string url_host(const std::string& url);

}  // namespace host::http
