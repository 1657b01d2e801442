// One connection to MPD through libmpdclient. The address is HOST, HOST:PORT or a socket path;
// empty means what MPD's own clients use (MPD_HOST, MPD_PORT, else the local default). A
// password comes only from MPD_HOST ("PASSWORD@HOST"), never from a command line.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct mpd_connection;

namespace host {

// MPD cannot be reached, refused the password or a command; what() is one line for a person.
class mpd_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class mpd_client {
public:
    // Connects and sends the password. Throws mpd_error.
    explicit mpd_client(const std::string& address);
    ~mpd_client();
    mpd_client(const mpd_client&) = delete;
    mpd_client& operator=(const mpd_client&) = delete;

    // "MPD at HOST:PORT" (or at the socket path), for messages.
    const std::string& where() const { return where_; }
    mpd_connection* get() { return conn_; }

    // Throws mpd_error saying what failed when the connection holds an error. A server error
    // (ACK) is cleared first, so the connection can go on.
    void check(std::string_view doing);
    // The server's error code of the last failure (MPD_SERVER_ERROR_*), or -1.
    int server_error() const { return server_error_; }

    // The names of the stored playlists.
    std::vector<std::string> stored_playlists();
    // The URIs of every song in MPD's database.
    std::vector<std::string> all_song_uris();

private:
    mpd_connection* conn_ = nullptr;
    std::string where_;
    int server_error_ = -1;
};

// Which address to connect to: the one given on the command line, else what MPD_HOST and
// MPD_PORT say when either is set (returned as empty: libmpdclient reads them), else the one the
// profile remembers (which may be empty too: MPD's default).
std::string mpd_address(const std::string& given, const std::string& remembered);

// Throws mpd_error for an address that holds a password ("PASSWORD@HOST").
void check_mpd_address(const std::string& address);

}  // namespace host
