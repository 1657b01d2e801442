// A real MPD (Debian package "mpd") for tests: a generated mpd.conf with a music folder, a
// database file and a playlist folder in a temporary folder, listening on 127.0.0.1 at a free
// port and writing nothing elsewhere. Stopped by its process id, and waited for, on destruction.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "e2e_support/process.h"

namespace mxd::test {

class mpd_server {
public:
    // Starts MPD on `dir` (which gets music/, playlists/, mpd.conf; `music_dir` replaces
    // music/) and returns once it accepts connections and its first database update is done. A
    // password, when given, is needed for everything. Throws std::runtime_error when MPD does
    // not come up.
    explicit mpd_server(const std::string& dir, const std::string& password = "",
                        const std::string& music_dir = "");
    ~mpd_server();
    mpd_server(const mpd_server&) = delete;
    mpd_server& operator=(const mpd_server&) = delete;

    std::string music_dir() const { return music_dir_; }
    std::string playlist_dir() const { return dir_ + "/playlists"; }
    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // Runs mpc against this MPD (with the password when there is one).
    e2e::run_result mpc(const std::vector<std::string>& args) const;
    // Rescans the music folder and waits until MPD is done.
    void update() const;
    // Stops MPD (SIGTERM) and waits for it to end.
    void stop();
    // Stops it and starts it again on the same port: every connection to it is gone.
    void restart();

private:
    bool start(int port);
    std::string dir_, password_, music_dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// Whether mpd and mpc can be run; the MPD tests skip with a message otherwise.
bool have_mpd();

}  // namespace mxd::test
