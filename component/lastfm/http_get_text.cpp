#include "lastfm/http_get_text.h"

#include "sdk/module/host_calls.h"
#include "sdk/module/runtime.h"
#include "sdk/services/http_client.h"

namespace mxd::lastfm {

namespace {

constexpr size_t chunk_size = 1024;

}  // namespace

std::string http_get_text(const std::string& url, abort_callback& abort) {
    auto client = try_service<http_client>();
    if (!client) {
        console_print("foo_mixdrift: unable to start http service");
        return {};
    }
    std::string text;
    try {
        auto request = service_ptr_t<http_request>::attach(client->create_request("GET"));
        if (!request) return text;
        auto reply = http_run(*request, url, abort);
        char buffer[chunk_size];
        while (size_t got = http_read(*reply, buffer, sizeof buffer, abort)) text.append(buffer, got);
    } catch (const exception_aborted&) {
        throw;
    } catch (...) {
        // A failed transfer is not an error of the request: what arrived is still read.
    }
    return text;
}

}  // namespace mxd::lastfm
