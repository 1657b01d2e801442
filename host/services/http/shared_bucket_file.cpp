/*
 * Keeps a token bucket's state as one line of text in a file that processes share.
 * default_bucket_file picks the path, open checks the folder and takes ownership of a descriptor,
 * and update locks, reads, runs the callback and writes back. Other processes wait for the lock
 * while the callback runs, so it must stay short.
 */
#include "host/services/http/shared_bucket_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace host::http {

namespace fs = std::filesystem;

namespace {

// A folder this user owns alone (made with mode 0700 when missing); false for anything else,
// such as a link another user put in its place.
bool private_folder(const fs::path& dir) {
    // An existing entry is accepted here and judged below. mkdir makes only the last folder, so
    // its parent must exist.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st{};
    // lstat does not follow a link, so a link fails the directory test.
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// "TOKENS LAST_NS\n": the tokens left and the steady-clock time (shared by all processes of
// the machine) they were counted at.
bool parse(const std::string& text, token_bucket::state& out) {
    double tokens = 0;
    long long last_ns = 0;
    // Both numbers must be read before `out` is touched; a failed parse leaves it as it was.
    if (std::sscanf(text.c_str(), "%lf %lld", &tokens, &last_ns) != 2 || tokens < 0) return false;
    out.tokens = tokens;
    out.last = token_bucket::clock::time_point(std::chrono::nanoseconds(last_ns));
    return true;
}

}  // namespace

std::optional<shared_bucket_file> shared_bucket_file::open(const fs::path& file) {
    if (file.empty() || !private_folder(file.parent_path())) return std::nullopt;
    // O_NOFOLLOW makes the open fail if the file itself is a symbolic link.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::nullopt;
    return shared_bucket_file(fd);
}

shared_bucket_file::~shared_bucket_file() {
    if (fd_ >= 0) ::close(fd_);
}

shared_bucket_file::shared_bucket_file(shared_bucket_file&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)) {}

shared_bucket_file& shared_bucket_file::operator=(shared_bucket_file&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        // The source is left with -1, so its destructor does not close the descriptor again.
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

bool shared_bucket_file::update(const token_bucket::state& fresh,
                                const std::function<void(token_bucket::state&)>& change) {
    while (::flock(fd_, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    // Unlocks on every way out, including an exception from `change`.
    struct unlock {
        int fd;
        ~unlock() { ::flock(fd, LOCK_UN); }
    } release{fd_};
    char buffer[128];
    ssize_t n = ::pread(fd_, buffer, sizeof buffer - 1, 0);
    token_bucket::state s = fresh;
    // A newly created file reads 0 bytes and keeps `fresh`, as does a failed read.
    if (n > 0) {
        buffer[n] = '\0';
        if (!parse(buffer, s)) s = fresh;
    }
    change(s);
    char text[128];
    int length = std::snprintf(
        text, sizeof text, "%.6f %lld\n", s.tokens,
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(s.last.time_since_epoch()).count()));
    if (length <= 0 || ::pwrite(fd_, text, static_cast<size_t>(length), 0) != length) return false;
    // Cuts off what a longer earlier record would leave behind the new one.
    return ::ftruncate(fd_, length) == 0;
}

fs::path default_bucket_file() {
    fs::path runtime;
    // An empty or relative value counts as unset.
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg && xdg[0] == '/') {
        runtime = xdg;
    } else {
        fs::path user_run = "/run/user/" + std::to_string(::geteuid());
        struct stat st{};
        if (::stat(user_run.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
            runtime = user_run;
        else if (fs::path tmp = "/tmp/mixdrift-" + std::to_string(::geteuid()); private_folder(tmp))
            return tmp / "request-bucket";
        else
            return {};
    }
    // The mixdrift folder may not exist yet; open creates it.
    return runtime / "mixdrift" / "request-bucket";
}

}  // namespace host::http
