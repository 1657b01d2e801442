// http_client on WinHTTP. GET and form POST; the body is delivered whatever the status; 10 s to
// connect, 30 s without data (reply headers included) ends a transfer; a whole request may take
// request_time (a signed call half of it), as in the Linux host; a reply above 64 MiB fails; User-Agent
// Mixdrift/<version>; at most 5 requests per second to hosts other than this machine, for all
// jobs of the process together (the Linux host shares its bucket with other processes too); HTTPS
// with the system's certificate checks (or a test run's own authority, test_authority.h); at
// most 5 redirects, never from HTTPS to HTTP (WinHTTP's policy), none for a POST or a signed call
// (the service never redirects them: such a reply fails). One connection per transfer, closed
// with it.
//
// Each transfer runs on a thread of its own while the calling job waits on it and on its abort:
// an abort or the request's time limit returns within the 20 ms poll whatever the network (or
// WinHTTP) does, and the transfer's handles are closed so WinHTTP ends it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/common/service_registry.h"

namespace winhost {

class test_authority;

struct http_client_options {
    // The longest a feed request may take, however its bytes come; a signed call gets half.
    std::chrono::milliseconds request_time{60000};
    // Told why a request failed (never its URL, which may hold keys); from the job's thread.
    std::function<void(const std::string&)> report_failure;
    // Tests only: the one authority HTTPS servers are checked against instead of the system's.
    std::shared_ptr<const test_authority> authority;
};

// Offers http_client.
void install_http_client(host::service_registry& services, http_client_options options);

// Transfers whose reply headers arrived and whose body is still coming (a stalled download).
uint32_t transfers_receiving();

}  // namespace winhost
