// One HTTP transfer on the calling thread's libcurl handles, watched for abort. Each thread keeps
// one easy handle inside one multi handle, so its connections stay open for the next request
// (libcurl's connection cache must not be shared between threads).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/abort.h"
#include "sdk/io_result.h"

namespace host::http {

struct transfer_limits {
    std::chrono::milliseconds connect_timeout{10'000};
    // A transfer slower than min_speed bytes per second over stall_time fails (one that moves
    // no byte at all, or a reply dripping a few bytes a second).
    std::chrono::seconds stall_time{30};
    long min_speed = 256;
    // The longest a whole request may take, however its bytes come: a feed and a signed call
    // (which a person waits for).
    std::chrono::milliseconds deadline{60'000};
    std::chrono::milliseconds signed_deadline{30'000};
    size_t max_body = size_t{64} * 1024 * 1024;
    long max_redirects = 5;
    // How often a transfer looks at the abort while nothing happens on its sockets.
    std::chrono::milliseconds abort_poll{50};
    // Certificate authorities for HTTPS, a PEM file; empty: the system's store. Only tests set
    // it, to their own CA.
    std::string ca_file;
};

struct transfer_request {
    std::string url;
    std::vector<std::string> headers;      // "Name: value"
    std::optional<std::string> post_body;  // application/x-www-form-urlencoded; none: GET
    std::string user_agent;
    // Whether a redirect is followed at all. One from HTTPS to plain HTTP never is, anywhere in
    // the chain: the request would go out again unencrypted.
    bool follow_redirects = true;
    // A signed call (a POST, or a GET carrying a signature): limits.signed_deadline applies.
    bool is_signed = false;
};

struct transfer_result {
    io_result result = io_result::failed;
    long status = 0;            // HTTP status of the last response, 0 when none arrived
    std::string body;           // of the last response
    bool body_complete = false; // false: the transfer failed after part of the body (result ok)
    std::string error;          // why it failed; never holds the URL
    long new_connections = 0;   // connections opened for this transfer
};

// Never throws. A reply body larger than limits.max_body fails; a failure after part of a body
// is a result ok with body_complete false. A redirect that is not followed fails.
transfer_result perform_transfer(const transfer_request& request, const transfer_limits& limits,
                                 abort_callback& abort) noexcept;

}  // namespace host::http
