/*
 * Keeps the libcurl calls whose results need care in one place: the one-time set-up, growing a
 * header list and taking the host out of a URL.
 */
#include "host/services/http/curl_handles.h"

#include <mutex>
#include <new>

namespace host::http {

bool curl_ready() noexcept {
    static std::once_flag once;
    static bool ok = false;
    // Never cleaned up: handles of other threads may outlive any point we could pick.
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

bool append_header(header_list& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return false;
    // libcurl returns the head of the same list, so reset without release would free the nodes
    // just extended.
    list.release();
    list.reset(grown);
    return true;
}

std::string url_host(const std::string& url) {
    url_handle u(curl_url());
    // With no flags set, a URL without a scheme is rejected and gives "".
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    char* host = nullptr;
    if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host) return {};
    std::string out(host);
    curl_free(host);
    return out;
}

}  // namespace host::http
