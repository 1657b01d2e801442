#include "host/services/playlists/m3u8_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace host {

namespace {

// A line break inside a tag would start a bogus entry.
void append_one_line(std::string& out, std::string_view text) {
    for (char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
}

std::string_view path_of(const char* location) {
    std::string_view s = location;
    constexpr std::string_view prefix = "file://";
    if (s.substr(0, prefix.size()) == prefix) s.remove_prefix(prefix.size());
    return s;
}

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& p, int e) {
    throw std::runtime_error("cannot " + what + " '" + p.string() + "': " + std::strerror(e));
}

}  // namespace

std::string m3u8_text(const metadb_handle_list& tracks, std::recursive_mutex& lock) {
    return m3u8_text(tracks, lock, [](std::string_view path) { return std::string(path); });
}

std::string m3u8_text(const metadb_handle_list& tracks, std::recursive_mutex& lock,
                      const std::function<std::string(std::string_view path)>& path_for) {
    std::string out = "#EXTM3U\n";
    std::lock_guard guard(lock);
    for (const auto& h : tracks) {
        const file_info* info = h->get_info_locked();
        const char* artist = info ? info->meta_get("artist", 0) : nullptr;
        const char* title = info ? info->meta_get("title", 0) : nullptr;
        std::string_view path = path_of(h->get_location());
        out += "#EXTINF:" + std::to_string(std::lround(h->get_length())) + ",";
        if (artist && *artist) {
            append_one_line(out, artist);
            out += " - ";
        }
        if (title && *title)
            append_one_line(out, title);
        else
            append_one_line(out, std::filesystem::path(path).stem().string());
        out += '\n';
        append_one_line(out, path_for(path));
        out += '\n';
    }
    return out;
}

void write_file_atomically(const std::filesystem::path& target, const std::string& bytes) {
    std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
    std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) fail("create a file in", dir, errno);
    auto give_up = [&](const char* what, int e) {
        ::close(fd);
        ::unlink(temp.c_str());
        fail(what, target, e);
    };
    // mkostemp makes the file private; a playlist is as readable as any new file.
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) give_up("set the mode of", errno);
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) give_up("write", errno);
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) give_up("write", errno);
    if (::close(fd) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        fail("write", target, e);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        fail("replace", target, e);
    }
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace host
