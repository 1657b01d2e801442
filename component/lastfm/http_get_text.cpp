/*
 * Downloads one URL into a string, chunk by chunk, and records whether the transfer reached its
 * end.
 */
#include "lastfm/http_get_text.h"

#include "sdk/module/host_calls.h"
#include "sdk/module/runtime.h"
#include "sdk/services/http_client.h"

namespace mxd::lastfm {

namespace {

constexpr size_t chunk_size = 1024;

}  // namespace

http_text http_get_reply(const std::string& url, abort_callback& abort) {
    auto client = try_service<http_client>();
    if (!client) {
        console_print("foo_mixdrift: unable to start http service");
        return {};
    }
    http_text reply;
    try {
        auto request = service_ptr_t<http_request>::attach(client->create_request("GET"));
        // Returned with whole still false, so callers see a transfer that never started.
        if (!request) return reply;
        auto stream = http_run(*request, url, abort);
        char buffer[chunk_size];
        // A read of 0 bytes is the end of the body.
        while (size_t got = http_read(*stream, buffer, sizeof buffer, abort))
            reply.text.append(buffer, got);
        // Reached only when no read threw, which is what sets a complete body apart from a partial
        // one.
        reply.whole = true;
    } catch (const exception_aborted&) {
        // Must stay ahead of the catch-all, which would otherwise turn a cancelled request into an
        // ordinary partial reply.
        throw;
    } catch (...) {
        // A failed transfer is not an error of the request: what arrived is still read.
    }
    return reply;
}

std::string http_get_text(const std::string& url, abort_callback& abort) {
    return http_get_reply(url, abort).text;
}

}  // namespace mxd::lastfm
