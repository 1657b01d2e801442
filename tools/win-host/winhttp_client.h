// http_client on WinHTTP. GET and form POST; the body is delivered whatever the status; 10 s to
// connect, 30 s without data (reply headers included) ends a transfer; a whole request may take
// request_time (a signed call half of it), as in the Linux host; a reply above 64 MiB fails; User-Agent
// Mixdrift/<version>; at most 5 requests per second to hosts other than this machine, for all
// jobs of the process together (the Linux host shares its bucket with other processes too); HTTPS
// with the system's certificate checks; at most 5 redirects, never from HTTPS to HTTP (WinHTTP's
// policy), none for a POST or a signed call (the service never redirects them: such a reply
// fails). One connection per transfer, closed with it.
//
// Each transfer runs on a thread of its own while the calling job waits on it and on its abort:
// an abort or the request's time limit returns within the 20 ms poll whatever the network (or
// WinHTTP) does, and the transfer's handles are closed so WinHTTP ends it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "host/common/service_registry.h"

namespace winhost {

// Told why a request failed (never its URL, which may hold keys); from the job's thread.
using failure_report = std::function<void(const std::string&)>;

// Offers http_client.
void install_http_client(host::service_registry& services, std::chrono::milliseconds request_time,
                         failure_report report);

// Transfers whose reply headers arrived and whose body is still coming (a stalled download).
uint32_t transfers_receiving();

}  // namespace winhost
