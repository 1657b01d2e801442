#include "host/services/http/request_throttle.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace host::http {

bool is_loopback_host(const std::string& host) {
    if (strcasecmp(host.c_str(), "localhost") == 0) return true;
    in_addr v4;
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    if (host.size() < 2 || host.front() != '[' || host.back() != ']') return false;
    std::string bare = host.substr(1, host.size() - 2);
    if (size_t zone = bare.find('%'); zone != std::string::npos) bare.resize(zone);
    in6_addr v6;
    if (inet_pton(AF_INET6, bare.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

request_throttle::request_throttle(double per_second, double burst)
    : bucket_(per_second, burst, token_bucket::clock::now()) {}

bool request_throttle::acquire(abort_callback& abort) {
    for (;;) {
        if (abort.is_aborting()) return false;
        token_bucket::clock::duration wait;
        {
            std::lock_guard lock(mutex_);
            wait = bucket_.take(token_bucket::clock::now());
        }
        if (wait == token_bucket::clock::duration::zero()) return true;
        std::this_thread::sleep_for(std::min<token_bucket::clock::duration>(wait, abort_poll));
    }
}

}  // namespace host::http
