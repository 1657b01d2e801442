/*
 * Runs a private MPD as a child process and drives it with mpc. The constructor makes the folders,
 * tries up to five ports and fills the database; each start() writes mpd.conf, forks, and polls
 * the port until the child listens, exits or runs out of time. The state they share is pid_: above
 * zero it is a child that stop() must signal and reap, and -1 means there is none. mpc() builds
 * its address from port_ and password_, so it is useful only after a start() that succeeded.
 */
#include "players/support/mpd_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace mxd::test {

namespace {

constexpr const char* mpd_program = "/usr/bin/mpd";
constexpr const char* mpc_program = "/usr/bin/mpc";

// A port that was free a moment ago: MPD may still lose it to another program, so start()
// is tried again with a new one when MPD cannot listen.
int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, which asks the kernel to choose one; getsockname()
    // then reads the choice back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("no free port");
    ::close(fd);
    return ntohs(a.sin_port);
}

bool accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // A completed connect is the proof that the server listens; the connection is closed at once
    // and nothing is sent over it.
    bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

}  // namespace

bool have_mpd() { return ::access(mpd_program, X_OK) == 0 && ::access(mpc_program, X_OK) == 0; }

mpd_server::mpd_server(const std::string& dir, const std::string& password,
                       const std::string& music_dir)
    : dir_(dir), password_(password), music_dir_(music_dir.empty() ? dir + "/music" : music_dir) {
    std::filesystem::create_directories(music_dir_);
    std::filesystem::create_directories(playlist_dir());
    for (int attempt = 0; attempt < 5; ++attempt)
        if (start(free_port())) {
            // The configuration turns auto_update off, so the database is filled only by an
            // explicit update.
            update();
            return;
        }
    throw std::runtime_error("MPD did not start; see " + dir_ + "/mpd.log");
}

mpd_server::~mpd_server() { stop(); }

void mpd_server::restart() {
    stop();
    // Only one attempt, on the old port: a new port would break clients that hold the address.
    if (!start(port_)) throw std::runtime_error("MPD did not start again; see " + dir_ + "/mpd.log");
}

bool mpd_server::start(int port) {
    port_ = port;
    std::ofstream conf(dir_ + "/mpd.conf", std::ios::trunc);
    conf << "music_directory \"" << music_dir() << "\"\n"
         << "playlist_directory \"" << playlist_dir() << "\"\n"
         << "db_file \"" << dir_ << "/database\"\n"
         << "bind_to_address \"127.0.0.1\"\n"
         << "port \"" << port_ << "\"\n"
         << "auto_update \"no\"\n"
         << "zeroconf_enabled \"no\"\n"
         << "audio_output {\n  type \"null\"\n  name \"silence\"\n}\n";
    // With empty default permissions, a client that gives no password may do nothing.
    if (!password_.empty())
        conf << "password \"" << password_ << "@read,add,control,admin\"\n"
             << "default_permissions \"\"\n";
    // Closed before the fork, so the buffered text is on disk when MPD reads it.
    conf.close();
    std::string log = dir_ + "/mpd.log";
    pid_ = ::fork();
    if (pid_ == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
        }
        std::string conf_path = dir_ + "/mpd.conf";
        ::execl(mpd_program, mpd_program, "--no-daemon", "--stderr", conf_path.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // Until it listens, or ends because it could not.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (accepts(port_)) return true;
        int status = 0;
        // The child has ended and is now reaped. Its id must be forgotten, or a later stop() could
        // signal an unrelated process that was given the same number.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Still running but not listening after 30 s: ended here, so that the next attempt does not
    // leave it behind.
    stop();
    return false;
}

e2e::run_result mpd_server::mpc(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {mpc_program};
    argv.insert(argv.end(), args.begin(), args.end());
    e2e::run_options o;
    // The password as MPD's clients take it, not on the command line.
    o.env["MPD_HOST"] = (password_.empty() ? "" : password_ + "@") + "127.0.0.1";
    o.env["MPD_PORT"] = std::to_string(port_);
    return e2e::run_program(argv, o);
}

void mpd_server::update() const {
    // --wait: mpc waits until MPD reports the update finished.
    auto r = mpc({"--wait", "update"});
    if (r.exit_code != 0) throw std::runtime_error("mpc update failed: " + r.err);
}

void mpd_server::stop() {
    // Makes a second stop() harmless, and keeps kill() from getting -1, which would signal every
    // process the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // A signal can interrupt the wait; giving up then would leave the child unreaped.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace mxd::test
