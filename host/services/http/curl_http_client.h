// The host's http_client service over libcurl. Replies are received whole before run returns
// and then read from memory; the body comes whatever the HTTP status (the web service sends its
// errors with 4xx). URLs are never logged or put into error texts.
// Redirects: a plain GET follows them, but never from HTTPS to HTTP; a POST and a GET that
// carries a signature (api_sig) follow none, and a redirect reply to them is a failed request.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "host/common/http/request_text.h"
#include "host/services/http/request_throttle.h"
#include "host/services/http/transfer.h"
#include "sdk/service.h"
#include "sdk/services/http_client.h"

namespace host::http {

struct client_options {
    transfer_limits limits;
    // Requests to hosts other than this machine, for all jobs together.
    double requests_per_second = 5;
    double burst = 5;
    // The state file the rate is shared through with the user's other processes; empty: this
    // process counts alone.
    std::filesystem::path shared_bucket;
    std::string user_agent = std::string("Mixdrift/") + MXD_VERSION;
};

// What the client and every request it created share.
struct client_core {
    explicit client_core(client_options o)
        : options(std::move(o)),
          throttle(options.requests_per_second, options.burst, options.shared_bucket) {}
    client_options options;
    request_throttle throttle;
    std::atomic<uint64_t> connections_opened{0};
};

class curl_http_client : public http_client {
    MXD_IMPLEMENTS(http_client)
public:
    explicit curl_http_client(client_options options = {});

    // "GET" or "POST" (any case); null for any other verb.
    http_request* create_request(const char* verb) noexcept override;

    // Connections opened so far by this client's requests; a reused one adds nothing.
    uint64_t connections_opened() const noexcept { return core_->connections_opened.load(); }

private:
    std::shared_ptr<client_core> core_;
};

}  // namespace host::http
