/*
 * Turns a failed SQLite write into one sentence a person can act on. write_error_text picks the
 * cause from the system errno and SQLite's result code; for a busy or locked database it asks
 * lock_holder_text, which probes the file's lock bytes and looks up the owner's name under /proc.
 * When a lookup fails, the text becomes more general instead of failing.
 */
#include "host/profile/write_error_text.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace host {

namespace {

// SQLite's lock bytes in the database file (the pending byte, the reserved byte and the shared
// range), where its writers hold POSIX record locks.
constexpr off_t lock_bytes_start = 0x40000000;
constexpr off_t lock_bytes_length = 512;

// Empty when the process has ended or its entry cannot be read; the caller then says "unknown".
std::string process_name(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

std::string lock_holder_text(const std::filesystem::path& database_file) {
    const std::string general = "another process is writing this profile";
    int fd = ::open(database_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return general;
    struct flock probe{};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = lock_bytes_start;
    probe.l_len = lock_bytes_length;
    // F_GETLK takes no lock: it overwrites probe with a conflicting lock, or sets l_type to
    // F_UNLCK when there is none. Probing for a write lock makes shared locks count as conflicts
    // too.
    int rc = ::fcntl(fd, F_GETLK, &probe);
    ::close(fd);
    if (rc != 0 || probe.l_type == F_UNLCK || probe.l_pid <= 0) return general;
    const std::string pid = std::to_string(probe.l_pid);
    const std::string name = process_name(probe.l_pid);
    if (name == "mixdrift-host") return "another mixdrift-host (process " + pid + ") is writing this profile";
    return "another program (" + (name.empty() ? std::string("unknown") : name) + ", process " +
           pid + ") holds a lock on this profile";
}

std::string write_error_text(const sqlite::error& e, const std::filesystem::path& database_file) {
    // Extended codes keep the primary code in the low byte: SQLITE_IOERR_WRITE, 778, gives 10,
    // SQLITE_IOERR.
    const int primary = e.code() & 0xff;
    const int sys = e.system_errno();
    std::string why;
    // Specific causes come first, so an SQLITE_IOERR with errno ENOSPC reads as a full disk.
    if (sys == EMFILE || sys == ENFILE)
        why = "too many open files: the limit of open files was reached";
    else if (sys == ENOMEM || primary == SQLITE_NOMEM)
        why = "out of memory";
    else if (sys == ENOSPC || sys == EDQUOT || primary == SQLITE_FULL)
        why = "the disk is full";
    else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        why = lock_holder_text(database_file) + "; try again when it is done";
    else if (e.is_read_only())
        why = "the profile folder or its database file is read-only";
    else if (sys == EIO || primary == SQLITE_IOERR)
        why = "the disk reported an input/output error";
    else if (sys != 0)
        why = std::strerror(sys);
    std::string text = std::string("cannot write the profile: ") + e.what();
    if (!why.empty()) text += " (" + why + ")";
    return text;
}

}  // namespace host
