// A program started in the background, for tests that must act while it runs: send it a signal
// at a chosen moment, wait for a line of its output, read its /proc entries, and learn exactly
// when it ended. Output is collected by a thread of its own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mxd::reliability {

// How a finished program ended.
struct exit_status {
    bool exited = false;  // by exit(): code holds the exit code
    int code = -1;
    int signal = 0;  // the signal that ended it, when not exited
    std::string text() const;
};

class child_process {
public:
    using clock = std::chrono::steady_clock;

    // Starts argv[0] (an absolute path) with the test's environment plus `env`, in a process
    // group of its own. Throws std::runtime_error when it cannot be started.
    child_process(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& env = {},
                  const std::string& stdin_text = "");
    // SIGKILL to the group when it still runs, then waits.
    ~child_process();
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    pid_t pid() const { return pid_; }
    void send(int signal);

    // Waits until stderr holds `text` (true) or the program has closed its output or the time
    // is over (false).
    bool wait_for_stderr(const std::string& text, std::chrono::milliseconds limit);

    // Waits for the end; nullopt when it still runs after `limit`. The moment the end was seen
    // is ended_at().
    std::optional<exit_status> wait(std::chrono::milliseconds limit);
    clock::time_point ended_at() const { return ended_at_; }

    // What it printed so far (all of it once wait() returned a status).
    std::string out() const;
    std::string err() const;

private:
    void collect(int out_fd, int err_fd);

    pid_t pid_ = -1;
    int pidfd_ = -1;
    std::optional<exit_status> status_;
    clock::time_point ended_at_{};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string out_, err_;
    bool output_closed_ = false;
    std::thread collector_;
};

// /proc/PID/cmdline with the NULs between arguments as spaces; empty when it cannot be read.
std::string command_line_of(pid_t pid);

// /proc/PID/environ, one NAME=VALUE per line; empty when it cannot be read.
std::string environment_of(pid_t pid);

// The children of pid, their children and so on (found through /proc).
std::vector<pid_t> descendants_of(pid_t pid);

}  // namespace mxd::reliability
