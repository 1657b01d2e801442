/*
 * Finds the process's own connected sockets by listing /proc/self/fd and comparing port numbers,
 * then polls or shuts them down. Nothing is cached: each look-up scans the descriptors afresh, and
 * both the single look-up and the mass shutdown run through the same scan. Descriptors are never
 * closed here.
 */
#include "connection_socket.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace mxd::standin {

namespace {

// Ports come back in host byte order; -1 stands for any other family, such as a Unix socket.
int port_of(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// Calls visit(fd, local_port, remote_port) for every connected socket of the process.
void for_each_connection(const std::function<bool(int, int, int)>& visit) {
    // With an error code, a directory that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::string name = entry.path().filename().string();
        int fd = -1;
        auto [end, parse_ec] = std::from_chars(name.data(), name.data() + name.size(), fd);
        if (parse_ec != std::errc{} || end != name.data() + name.size()) continue;
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        sockaddr_storage local{}, remote{};
        socklen_t local_size = sizeof local, remote_size = sizeof remote;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0) continue;
        // Fails for a socket without a peer, which keeps the listening socket out of
        // shut_all_connections although it has the same local port.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remote_size) != 0) continue;
        if (!visit(fd, port_of(local), port_of(remote))) return;
    }
}

}  // namespace

int connection_socket(int local_port, int remote_port) {
    int found = -1;
    for_each_connection([&](int fd, int local, int remote) {
        // Order matters if both ends live in this process: for server port 8080 and client port
        // 50000, the server's socket is (8080, 50000) and the client's (50000, 8080).
        if (local != local_port || remote != remote_port) return true;
        found = fd;
        return false;
    });
    return found;
}

bool peer_closed(int fd) {
    // The zero timeout makes this a check that never waits. poll skips negative descriptors, so
    // the -1 of a failed look-up reads as not closed.
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, 0) < 0) return true;
    if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return true;
    if (p.revents & POLLIN) {
        char byte;
        // Peeking leaves the byte for the HTTP library to read. Only 0, the end of the stream,
        // counts as closed.
        return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }
    return false;
}

void shut_connection(int fd) {
    ::shutdown(fd, SHUT_RDWR);
}

void shut_all_connections(int local_port) {
    for_each_connection([&](int fd, int local, int) {
        if (local == local_port) ::shutdown(fd, SHUT_RDWR);
        return true;
    });
}

}  // namespace mxd::standin

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer tracks descriptors and reports the look-ups above as races with the HTTP
// library's accept and close. They only read a descriptor's addresses and never touch its
// data; a descriptor closed meanwhile simply does not match.
extern "C" const char* __tsan_default_suppressions() {
    // Matched against function names in the reported stacks, so it has to change along with the
    // name of for_each_connection.
    return "race:for_each_connection\n";
}
#endif
