// Reaching the socket under a request. The HTTP library hides it, but the faults "drop" and
// "stall" and a prompt shutdown need it: it is found by the connection's two port numbers.
#pragma once

namespace mxd::standin {

// The connected socket with this local and remote port, or -1.
int connection_socket(int local_port, int remote_port);

// True when the client has closed its end (or the socket failed).
bool peer_closed(int fd);

// Ends the connection in both directions without closing the descriptor, which stays the HTTP
// library's to close.
void shut_connection(int fd);

// Shuts every connection accepted on local_port, so idle keep-alive connections end at once.
void shut_all_connections(int local_port);

}  // namespace mxd::standin
