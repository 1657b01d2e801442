// Runs a check as an ordinary user. Root ignores file modes, so a test of a read-only folder
// means nothing as root: then the check runs in a child process as "nobody".
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace mxd::test {

inline constexpr uid_t unprivileged_uid = 65534;  // nobody

// `check` returns "" on success or what went wrong. `owned` (a test's folder) and everything in
// it is given to the unprivileged user first.
inline std::string run_unprivileged(const std::filesystem::path& owned,
                                    const std::function<std::string()>& check) {
    if (::geteuid() != 0) return check();
    constexpr uid_t nobody = unprivileged_uid;
    if (::chown(owned.c_str(), nobody, nobody) != 0) return "chown failed";
    for (const auto& e : std::filesystem::recursive_directory_iterator(owned))
        if (::lchown(e.path().c_str(), nobody, nobody) != 0) return "chown failed";
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        ::close(fds[0]);
        std::string result;
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            result = "cannot become nobody";
        else
            try {
                result = check();
            } catch (const std::exception& e) {
                result = std::string("exception: ") + e.what();
            }
        if (::write(fds[1], result.data(), result.size()) < 0) _exit(2);
        _exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + out;
    return out;
}

}  // namespace mxd::test
