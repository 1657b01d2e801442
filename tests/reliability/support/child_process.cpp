/*
 * Runs a program with its standard streams on pipes, so a test can feed it, watch its output,
 * signal it and learn how it ended. A collector thread started by the constructor drains both
 * output pipes into strings; the mutex guards these and the closed flag, and the condition
 * variable wakes whoever waits for text. The end status is kept once the process is reaped, and
 * signals are sent only before that. The free functions at the end read other processes' command
 * lines, environments and parents from /proc.
 */
#include "reliability/support/child_process.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "e2e_support/process.h"

namespace mxd::reliability {

namespace {

// Decodes a waitpid status: on Linux a raw 256 becomes exit code 1, a raw 9 becomes signal 9.
exit_status status_of(int raw) {
    exit_status s;
    if (WIFEXITED(raw)) {
        s.exited = true;
        s.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        s.signal = WTERMSIG(raw);
    }
    return s;
}

}  // namespace

std::string exit_status::text() const {
    if (exited) return "exit code " + std::to_string(code);
    return std::string("signal ") + (signal ? strsignal(signal) : "?");
}

child_process::child_process(const std::vector<std::string>& argv,
                             const std::map<std::string, std::string>& env,
                             const std::string& stdin_text) {
    e2e::piped_child child = e2e::spawn_piped(argv, e2e::environment_with(env), true);
    pid_ = child.pid;
    // The child is not reaped yet, so the pid still means this child. Where the kernel lacks the
    // call this is -1, and wait() falls back to short sleeps.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    // Holds for the whole test process: writing to a child that has already ended then fails with
    // EPIPE instead of killing the tests.
    signal(SIGPIPE, SIG_IGN);
    // Small texts (a password line) fit the pipe; the program reads them when it wants.
    if (!stdin_text.empty()) {
        ssize_t written = write(child.in, stdin_text.data(), stdin_text.size());
        (void)written;  // a program that does not read it sees an empty stdin
    }
    // Gives the child its end of input; one that reads to the end would otherwise wait forever.
    close(child.in);
    collector_ = std::thread([this, out = child.out, err = child.err] { collect(out, err); });
}

child_process::~child_process() {
    if (!status_ && pid_ > 0) {
        // The negative pid reaches the child's whole process group: a helper that still held a
        // pipe open would keep the collector, and so the join below, waiting.
        kill(-pid_, SIGKILL);
        wait(std::chrono::seconds(10));
    }
    if (collector_.joinable()) collector_.join();
    if (pidfd_ >= 0) close(pidfd_);
}

void child_process::collect(int out_fd, int err_fd) {
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        pollfd fds[2];
        int n = 0;
        if (out_open) fds[n++] = {out_fd, POLLIN, 0};
        if (err_open) fds[n++] = {err_fd, POLLIN, 0};
        // After EINTR the loop goes on with revents still 0 from the setup above, so nothing is
        // read by mistake.
        if (poll(fds, static_cast<nfds_t>(n), -1) < 0 && errno != EINTR) break;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            char buf[65536];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            bool is_out = fds[i].fd == out_fd;
            std::lock_guard lock(mutex_);
            // A hang-up also sets revents; the read then returns 0 and ends this stream while the
            // other goes on.
            if (got <= 0)
                (is_out ? out_open : err_open) = false;
            else
                (is_out ? out_ : err_).append(buf, static_cast<size_t>(got));
            changed_.notify_all();
        }
    }
    close(out_fd);
    close(err_fd);
    std::lock_guard lock(mutex_);
    output_closed_ = true;
    changed_.notify_all();
}

void child_process::send(int signal) {
    // Once reaped, the pid may belong to another process.
    if (!status_) kill(pid_, signal);
}

// Searches everything received so far, so text that came before the call, or in two pieces, is
// found. Returns false at the limit, or sooner if the output closes without it.
bool child_process::wait_for_stderr(const std::string& text, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] {
        return output_closed_ || err_.find(text) != std::string::npos;
    });
    return err_.find(text) != std::string::npos;
}

// On nullopt the child is still running and wait() may be called again. A limit of 0 still
// collects a child that has already ended.
std::optional<exit_status> child_process::wait(std::chrono::milliseconds limit) {
    if (status_) return status_;
    auto deadline = clock::now() + limit;
    for (;;) {
        int raw = 0;
        pid_t r = waitpid(pid_, &raw, WNOHANG);
        if (r == pid_) {
            ended_at_ = clock::now();
            status_ = status_of(raw);
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        // Whole milliseconds only: 0.6 ms left counts as 0 and ends the wait.
        if (left.count() <= 0) return std::nullopt;
        if (pidfd_ >= 0) {
            // Readable the moment the process ends.
            pollfd p{pidfd_, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The output is complete once the pipes are closed; a program that is gone closes them.
    if (collector_.joinable()) collector_.join();
    return status_;
}

std::string child_process::out() const {
    std::lock_guard lock(mutex_);
    return out_;
}

std::string child_process::err() const {
    std::lock_guard lock(mutex_);
    return err_;
}

namespace {

std::string proc_file(pid_t pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
    try {
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return {};  // the process ended while it was read (ESRCH)
    }
}

std::vector<pid_t> all_processes() {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* e = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        // "self" parses to 0 and "12ab" leaves a rest, so only all-digit names pass.
        if (pid > 0 && !*end) found.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return found;
}

// The parent from /proc/PID/stat ("pid (name) state ppid ..."; the name may hold blanks).
pid_t parent_of(pid_t pid) {
    std::string stat = proc_file(pid, "stat");
    // The last parenthesis counts, as the name may hold some too: "12 (a) b) S 7" gives state S
    // and parent 7.
    size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) return -1;
    std::istringstream rest(stat.substr(name_end + 1));
    std::string state;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
}

}  // namespace

std::string command_line_of(pid_t pid) {
    std::string text = proc_file(pid, "cmdline");
    for (char& c : text)
        if (c == '\0') c = ' ';
    return text;
}

std::string environment_of(pid_t pid) {
    std::string text = proc_file(pid, "environ");
    for (char& c : text)
        if (c == '\0') c = '\n';
    return text;
}

// Walks one list of parents taken at the start: with 20 under 10 and 30 under 20, asking for 10
// gives 20 and 30. The pid itself is left out, and so is a process started after the list was
// read.
std::vector<pid_t> descendants_of(pid_t pid) {
    std::vector<std::pair<pid_t, pid_t>> parents;
    for (pid_t p : all_processes()) parents.emplace_back(p, parent_of(p));
    std::vector<pid_t> found;
    std::vector<pid_t> todo = {pid};
    while (!todo.empty()) {
        pid_t next = todo.back();
        todo.pop_back();
        for (auto [child, parent] : parents)
            if (parent == next) {
                found.push_back(child);
                todo.push_back(child);
            }
    }
    return found;
}

}  // namespace mxd::reliability
