/*
 * Replaces a file's content by filling a temporary file in the same folder and renaming it over
 * the old one. The order carries the guarantee: links are resolved first, then owner, mode and
 * bytes are set and synced, and only then does the rename make them visible. Each failure before
 * or at the rename removes the temporary file and throws, leaving the old file in place. The
 * folder sync and the clean-up of old temporaries come last and cannot fail the save.
 */
#include "host/services/files/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr const char* temp_infix = ".mixdrift-save-";
constexpr int max_link_hops = 40;
constexpr time_t stale_after_seconds = 24 * 60 * 60;

[[noreturn]] void fail(const std::string& what, const fs::path& p, int e) {
    throw std::runtime_error("cannot " + what + " '" + p.string() + "': " + std::strerror(e));
}

// Follows symbolic links to the path that finally names a file (or nothing yet).
fs::path final_path(const fs::path& target) {
    fs::path p = target;
    for (int hop = 0; hop < max_link_hops; ++hop) {
        struct stat st{};
        // A missing path also ends the walk, so a dangling link leads to creating the file it
        // names.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::error_code ec;
        fs::path to = fs::read_symlink(p, ec);
        if (ec) fail("read the link", p, ec.value());
        // A relative link counts from the folder of the link: /music/a.xspf pointing to
        // lists/b.xspf gives /music/lists/b.xspf.
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    // Reached when 40 hops still end on no final name, as with two links that point at each other.
    fail("follow the links of", target, ELOOP);
}

// ".NAME.mixdrift-save-XXXXXX" in that folder: hidden, and ours by its pattern.
std::string temp_prefix(const fs::path& file) { return "." + file.filename().string() + temp_infix; }

// What an older mixdrift left behind: "NAME.saving-N".
bool is_old_temporary(std::string_view name, const std::string& old_prefix) {
    // With the prefix "a.xspf.saving-", the name "a.xspf.saving-12" matches; "a.xspf.saving-" and
    // "a.xspf.saving-1b" do not, so a user's similar names are kept.
    if (name.size() <= old_prefix.size() || name.substr(0, old_prefix.size()) != old_prefix) return false;
    name.remove_prefix(old_prefix.size());
    return name.find_first_not_of("0123456789") == std::string_view::npos;
}

void remove_stale_temporaries(const fs::path& dir, const std::string& prefix,
                              const std::string& old_prefix) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const time_t now = std::time(nullptr);
    const uid_t me = ::geteuid();
    while (const dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        // The 6 is the length of the XXXXXX that mkostemp fills in.
        const bool ours = (name.size() == prefix.size() + 6 && name.substr(0, prefix.size()) == prefix) ||
                          is_old_temporary(name, old_prefix);
        if (!ours) continue;
        struct stat st{};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // The age limit spares the temporary file of a save still running in another process.
        // Links, folders and other users' files are left alone as well.
        if (S_ISREG(st.st_mode) && st.st_uid == me && now - st.st_mtime > stale_after_seconds)
            ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

}  // namespace

void replace_file(const fs::path& target, std::string_view bytes) {
    const fs::path file = final_path(target);
    const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    struct stat old{};
    const bool exists = ::lstat(file.c_str(), &old) == 0;
    // Only a missing file may be created; another error, such as a folder that may not be
    // searched, stops the save before anything is made.
    if (!exists && errno != ENOENT) fail("write", target, errno);
    if (exists && !S_ISREG(old.st_mode))
        throw std::runtime_error("cannot write '" + target.string() +
                                 "': it is not a regular file; it is left as it is");

    // It must be in the target's folder, because rename cannot cross file systems. For
    // /music/a.xspf the template is /music/.a.xspf.mixdrift-save-XXXXXX.
    std::string temp = (dir / (temp_prefix(file) + "XXXXXX")).string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) fail("create a file in", dir, errno);
    // The error number comes in as an argument, taken before close and unlink can change errno. It
    // does not return, since fail throws.
    auto give_up = [&](const char* what, int e) {
        ::close(fd);
        ::unlink(temp.c_str());
        fail(what, target, e);
    };
    mode_t mode = 0;
    if (exists) {
        mode = old.st_mode & 07777;
        // Another owner only where the system lets us (as root, or the same owner).
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM)
            give_up("set the owner of", errno);
    } else {
        // mkostemp makes the file private; a new playlist is as readable as any new file.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // Comes after fchown, because a change of owner can clear the set-user-ID and set-group-ID
    // bits.
    if (::fchmod(fd, mode) != 0) give_up("set the mode of", errno);
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) give_up("write", errno);
        done += static_cast<size_t>(n);
    }
    // Without this sync a crash after the rename could leave the new name on a file whose bytes
    // never reached the disk.
    if (::fsync(fd) != 0) give_up("write", errno);
    // Not through give_up, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        fail("write", target, e);
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        fail("replace", target, e);
    }
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    remove_stale_temporaries(dir, temp_prefix(file), file.filename().string() + ".saving-");
}

}  // namespace host
