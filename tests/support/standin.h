// Runs the real lastfm-standin binary as a child process for tests, and talks to its control
// endpoints. Include paths and the binary come from the build (MXD_BINARY_DIR).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace mxd::test {

// A temporary folder for a stand-in's fixtures and key files, removed on destruction.
class standin_files {
public:
    standin_files();
    ~standin_files();
    standin_files(const standin_files&) = delete;
    standin_files& operator=(const standin_files&) = delete;

    // The --fixtures folder.
    std::string fixtures_dir() const { return dir_ + "/fixtures"; }

    // Stores text as the reply of method for key (and variant, e.g. a period), under the
    // stand-in's file-name rule for keys.
    void add_fixture(const std::string& method, const std::string& key, const std::string& text,
                     const std::string& variant = "");

    // Writes a file in the folder (mode 0600) and returns its path.
    std::string write_file(const std::string& name, const std::string& text);

private:
    std::string dir_;
};

// The stand-in's rule for fixture file names: bytes outside [A-Za-z0-9_-] become %XX.
std::string standin_fixture_key(const std::string& value);

class standin_process {
public:
    // Starts the binary with args (plus --port-file, and --idle-exit 120 unless args give
    // one) and waits until it listens. Throws std::runtime_error when it does not come up.
    explicit standin_process(const std::vector<std::string>& args = {});
    // Stops the child: SIGTERM, SIGKILL after a short wait.
    ~standin_process();
    standin_process(const standin_process&) = delete;
    standin_process& operator=(const standin_process&) = delete;

    int port() const { return port_; }
    std::string base_url() const;  // "http://127.0.0.1:PORT"

    // Control endpoints. fault takes the form "kind=stall&method=user.getTopTracks&count=1";
    // each call returns false when the stand-in refused or did not answer.
    bool fault(const std::string& fault_text);
    bool clear_faults();
    // Lets every reply held by a "kind=hold" fault go.
    bool release();
    std::vector<std::string> log() const;
    bool clear_log();
    // "ARTIST\tTITLE" lines of the tracks a user has loved or banned through track actions.
    std::vector<std::string> loved(const std::string& user) const;
    std::vector<std::string> banned(const std::string& user) const;

    // What the stand-in printed on stdout so far.
    std::string output() const;

    // SIGTERM and wait: the exit status, or -1 when it had to be killed or died of a signal.
    int stop();
    // Waits up to timeout_ms for the child to end by itself: its exit status (-1: a signal), or
    // nullopt while it still runs.
    std::optional<int> wait_exit(int timeout_ms);

private:
    bool post(const std::string& path, const std::string& body) const;
    std::vector<std::string> get_lines(const std::string& path_and_query) const;

    pid_t pid_ = -1;
    int port_ = 0;
    int exit_status_ = -1;
    std::string dir_;
};

}  // namespace mxd::test
