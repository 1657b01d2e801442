/*
 * Starts a child process with its three standard streams on pipes, feeds it input and gathers its
 * output until both output pipes close or the time limit passes. run_program builds the
 * environment, hands it to spawn_piped, then serves all the pipes from one poll loop, so a child
 * that fills one pipe while the parent waits on another cannot stall the run. The remaining
 * helpers give tests binary paths, a scratch folder and line splitting.
 */
#include "e2e_support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace mxd::e2e {

piped_child spawn_piped(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        bool default_signals) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    // Close-on-exec keeps these descriptors out of the started program; the dup2 actions below
    // make copies at 0, 1 and 2 that do survive.
    if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    short flags = POSIX_SPAWN_SETPGROUP;
    sigset_t all, none;
    // Ignored signals and the signal mask pass through exec, so the SIGPIPE setting made in
    // run_program would otherwise reach later children.
    if (default_signals) {
        flags |= POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setsigmask(&attr, &none);
    }
    posix_spawnattr_setflags(&attr, flags);
    // Group 0 means a new group whose id is the child's pid, which is what lets run_program kill
    // the whole group with -pid.
    posix_spawnattr_setpgroup(&attr, 0);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // envp points into these strings, so the vector must stay unchanged until posix_spawn returns.
    std::vector<std::string> env_text = env;
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid;
    int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent must drop its copies of the child's ends: while it held a write end of stdout or
    // stderr, reading would never reach end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // posix_spawn returns the error number itself, hence strerror(rc) and not errno.
    if (rc != 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    // The caller now owns the three descriptors and has to wait for the pid.
    return {pid, in_pipe[1], out_pipe[0], err_pipe[0]};
}

run_result run_program(const std::vector<std::string>& argv, const run_options& options) {
    piped_child child = spawn_piped(argv, environment_with(options.env, options.unset_env), false);
    pid_t pid = child.pid;

    run_result r;
    // A child may exit before reading all its input; write then fails with EPIPE and the test
    // process lives on.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    int in_fd = child.in;
    // With no input, closing at once gives the child end of file on its first read.
    if (options.stdin_text.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + options.limit;
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        pollfd fds[3];
        int n = 0;
        if (out_open) fds[n++] = {child.out, POLLIN, 0};
        if (err_open) fds[n++] = {child.err, POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.timed_out = true;
            kill(-pid, SIGKILL);
            break;
        }
        // Waits at most 200 ms per round, or less near the deadline: with 50 ms left it waits 50.
        poll(fds, static_cast<nfds_t>(n), static_cast<int>(std::min<long long>(left.count(), 200)));
        for (int i = 0; i < n; ++i) {
            // Any event counts, not just POLLIN, because a closed pipe with no data left may
            // report only POLLHUP; the read below then returns 0 and ends that stream.
            if (!fds[i].revents) continue;
            if (fds[i].fd == in_fd) {
                ssize_t w = write(in_fd, options.stdin_text.data() + written,
                                  options.stdin_text.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                if (w < 0 || written == options.stdin_text.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char buf[65536];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            bool is_out = fds[i].fd == child.out;
            if (got <= 0) {
                (is_out ? out_open : err_open) = false;
            } else {
                (is_out ? r.out : r.err).append(buf, static_cast<size_t>(got));
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    close(child.out);
    close(child.err);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::vector<std::string> environment_with(const std::map<std::string, std::string>& extra,
                                          const std::vector<std::string>& unset) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        // Splits at the first '=', so A=b=c gives the value b=c.
        size_t eq = kv.find('=');
        if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // Removal comes before the additions, so a name in both lists ends up set to its value from
    // extra.
    for (const auto& name : unset) vars.erase(name);
    for (const auto& [k, v] : extra) vars[k] = v;
    std::vector<std::string> out;
    for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
    return out;
}

std::string host_binary() { return std::string(MXD_BINARY_DIR) + "/bin/mixdrift-host"; }
std::string module_binary() { return std::string(MXD_BINARY_DIR) + "/bin/foo_mixdrift.dll"; }
std::string standin_binary() { return std::string(MXD_BINARY_DIR) + "/bin/lastfm-standin"; }

temp_dir::temp_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "mxd-e2e-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl afterwards holds the real path.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

temp_dir::~temp_dir() {
    // Errors go into ec, so cleanup does not throw from the destructor over a file system failure.
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line end still counts: "a\n\nb" gives "a", "" and "b", while "a\n"
        // gives just "a".
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace mxd::e2e
