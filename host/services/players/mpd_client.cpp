/*
 * Turns an address into a live libmpdclient connection and reads lists over it. The constructor
 * refuses a password in the address, splits host and port, falls back to the environment when no
 * host is given, connects and then logs in. The list methods send a command, receive until nothing
 * more comes and finish the response. check turns an error held by the connection into an
 * mpd_error that starts with where_. They share one connection, so a response must be finished
 * before the next command is sent.
 */
#include "host/services/players/mpd_client.h"

#include <mpd/client.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace host {

namespace {

constexpr unsigned timeout_ms = 30000;

struct settings_deleter {
    void operator()(mpd_settings* s) const { mpd_settings_free(s); }
};
using settings_ptr = std::unique_ptr<mpd_settings, settings_deleter>;

struct endpoint {
    std::optional<std::string> host;  // nullopt: libmpdclient's default
    unsigned port = 0;                // 0: default
};

// A leading '@' names an abstract socket on Linux, which is why check_mpd_address lets "@mpd"
// through but refuses "x@box".
bool is_socket_path(const std::string& address) {
    return !address.empty() && (address.front() == '/' || address.front() == '@');
}

// "box:6600" gives host box and port 6600. "[::1]:6600" has its last colon at index 5, right after
// the bracket, so the host is the 3 characters from index 1, "::1". A bare "::1" has several
// colons and is kept whole, with port 0.
endpoint parse(const std::string& address) {
    endpoint e;
    if (address.empty()) return e;
    if (is_socket_path(address)) {
        e.host = address;
        return e;
    }
    // "[v6]:PORT", "HOST:PORT" with one colon, else all of it is the host.
    size_t colon = address.rfind(':');
    bool bracketed = address.front() == '[';
    if (colon != std::string::npos &&
        (bracketed ? address[colon - 1] == ']' : address.find(':') == colon)) {
        std::string port = address.substr(colon + 1);
        char* end = nullptr;
        unsigned long n = std::strtoul(port.c_str(), &end, 10);
        // The number must run to the end of the text, so "66x" is refused as well as 0 and 65536.
        if (port.empty() || *end != '\0' || n == 0 || n > 65535)
            throw mpd_error("'" + address + "' is not an MPD address (HOST, HOST:PORT or a socket path)");
        e.host = address.substr(bracketed ? 1 : 0, colon - (bracketed ? 2 : 0));
        e.port = static_cast<unsigned>(n);
        return e;
    }
    e.host = bracketed && address.back() == ']' ? address.substr(1, address.size() - 2) : address;
    return e;
}

}  // namespace

std::string mpd_address(const std::string& given, const std::string& remembered) {
    if (!given.empty()) return given;
    // A variable set to an empty string counts as set too, and the remembered address is then
    // ignored.
    if (std::getenv("MPD_HOST") || std::getenv("MPD_PORT")) return "";
    return remembered;
}

void check_mpd_address(const std::string& address) {
    if (!is_socket_path(address) && address.find('@') != std::string::npos)
        throw mpd_error("an MPD password is not given on the command line; set "
                        "MPD_HOST=PASSWORD@HOST in the environment instead");
}

mpd_client::mpd_client(const std::string& address) {
    check_mpd_address(address);
    endpoint e = parse(address);
    // What MPD_HOST and MPD_PORT say, password included; an address given replaces the host.
    settings_ptr from_env(mpd_settings_new(nullptr, 0, timeout_ms, nullptr, nullptr));
    settings_ptr chosen(e.host ? mpd_settings_new(e.host->c_str(), e.port, timeout_ms, nullptr,
                                                  nullptr)
                               : nullptr);
    const mpd_settings* s = chosen ? chosen.get() : from_env.get();
    if (!s) throw mpd_error("out of memory");
    const char* host = mpd_settings_get_host(s);
    unsigned port = mpd_settings_get_port(s);
    where_ = std::string("MPD at ") + (host ? host : "?");
    if (host && !is_socket_path(host)) where_ += ":" + std::to_string(port);
    // The environment's password belongs to the environment's host only.
    const char* password = nullptr;
    if (from_env) {
        const char* env_host = mpd_settings_get_host(from_env.get());
        // With box and port 6600 in the environment, a given address that comes to the same host
        // and port still gets the password; another host or port does not.
        if (!chosen || (env_host && host && std::string(env_host) == host &&
                        mpd_settings_get_port(from_env.get()) == port))
            password = mpd_settings_get_password(from_env.get());
    }
    // A failed connect still returns an object, with the error inside it for check to find; null
    // means only that memory ran out.
    conn_ = mpd_connection_new(host, port, timeout_ms);
    if (!conn_) throw mpd_error("out of memory");
    // A constructor that throws gets no destructor: the connection goes here then.
    try {
        check("connect");
        if (password && *password && !mpd_run_password(conn_, password)) check("send the password");
    } catch (...) {
        mpd_connection_free(conn_);
        conn_ = nullptr;
        throw;
    }
}

mpd_client::~mpd_client() {
    if (conn_) mpd_connection_free(conn_);
}

void mpd_client::check(std::string_view doing) {
    if (mpd_connection_get_error(conn_) == MPD_ERROR_SUCCESS) return;
    // Copied first, because clearing the error invalidates the connection's own text.
    std::string message = mpd_connection_get_error_message(conn_);
    server_error_ = -1;
    if (mpd_connection_get_error(conn_) == MPD_ERROR_SERVER) {
        server_error_ = mpd_connection_get_server_error(conn_);
        mpd_connection_clear_error(conn_);
    }
    throw mpd_error(where_ + ": cannot " + std::string(doing) + ": " + message);
}

std::vector<std::string> mpd_client::stored_playlists() {
    std::vector<std::string> out;
    if (!mpd_send_list_playlists(conn_)) check("list the stored playlists");
    while (mpd_playlist* p = mpd_recv_playlist(conn_)) {
        out.emplace_back(mpd_playlist_get_path(p));
        mpd_playlist_free(p);
    }
    // The loop ends on null both after the last playlist and on an error; finishing the response
    // tells the two apart.
    if (!mpd_response_finish(conn_)) check("list the stored playlists");
    return out;
}

std::vector<std::string> mpd_client::all_song_uris() {
    std::vector<std::string> out;
    if (!mpd_send_list_all(conn_, "")) check("list the database");
    while (mpd_pair* pair = mpd_recv_pair_named(conn_, "file")) {
        out.emplace_back(pair->value);
        // The pair must go back before the next one is received, so its value is copied out first.
        mpd_return_pair(conn_, pair);
    }
    if (!mpd_response_finish(conn_)) check("list the database");
    return out;
}

}  // namespace host
