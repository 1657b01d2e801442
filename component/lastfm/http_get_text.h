// The module's only way to the network: one GET through the host's HTTP client.
#pragma once

#include <string>

#include "sdk/abort.h"

namespace mxd::lastfm {

struct http_text {
    std::string text;
    bool whole = false;  // the transfer ended normally; false when it failed or never started
};

// The reply body whatever its HTTP status. When the host has no HTTP client it prints
// "foo_mixdrift: unable to start http service" and returns "". A transfer that fails yields what
// was read before the failure (often ""). Throws exception_aborted when abort is signalled;
// nothing else.
http_text http_get_reply(const std::string& url, abort_callback& abort);

// The same, the body alone.
std::string http_get_text(const std::string& url, abort_callback& abort);

}  // namespace mxd::lastfm
