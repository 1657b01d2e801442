/*
 * Decides from the text of a host name alone whether it means this machine; no name is resolved.
 * The name "localhost" is tried first, then a dotted IPv4 address, then an IPv6 address in
 * brackets. Whatever fits none of these, an empty text included, is not loopback.
 */
#include "host/common/http/loopback.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace host::http {

namespace {
// Folds only A-Z, independent of the locale. The size test comes first, so the loop never reads
// past the end of name.
bool is_localhost(const std::string& host) {
    static constexpr char name[] = "localhost";
    if (host.size() != sizeof name - 1) return false;
    for (size_t i = 0; i < host.size(); ++i)
        if ((host[i] >= 'A' && host[i] <= 'Z' ? host[i] + 32 : host[i]) != name[i]) return false;
    return true;
}
}  // namespace

bool is_loopback_host(const std::string& host) {
    if (is_localhost(host)) return true;
    in_addr v4;
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    if (host.size() < 2 || host.front() != '[' || host.back() != ']') return false;
    std::string bare = host.substr(1, host.size() - 2);
    // inet_pton takes no zone suffix, so "::1%lo" is cut to "::1" before parsing.
    if (size_t zone = bare.find('%'); zone != std::string::npos) bare.resize(zone);
    in6_addr v6;
    if (inet_pton(AF_INET6, bare.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

}  // namespace host::http
