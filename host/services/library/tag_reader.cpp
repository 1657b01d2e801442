#include "host/services/library/tag_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <taglib/fileref.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tfile.h>
#include <taglib/tpropertymap.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "host/services/library/read_only_stream.h"
#include "host/services/library/taglib_text.h"

namespace host {

namespace {

// TagLib reports what it dislikes about a file on stderr, which would break the progress line.
// Keep the last message of this thread instead: it is the best reason there is.
thread_local std::string last_taglib_message;

class quiet_listener final : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String& msg) override {
        last_taglib_message = msg.to8Bit(true);
        while (!last_taglib_message.empty() &&
               (last_taglib_message.back() == '\n' || last_taglib_message.back() == ' '))
            last_taglib_message.pop_back();
    }
};

void silence_taglib() {
    static quiet_listener listener;
    static std::once_flag once;
    std::call_once(once, [] { TagLib::setDebugListener(&listener); });
}

std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return s;
}

// Failures of the system, not of the file.
bool is_host_failure(int e) { return e == EMFILE || e == ENFILE || e == ENOMEM || e == EIO; }

// Why the file cannot be opened: gone or not a file, the host may not read it, or the host cannot.
void open_failed(int e, tag_read& out) {
    out.reason = std::strerror(e);
    out.no_permission = e == EACCES || e == EPERM;
    out.host_error = e != ENOENT && e != ENOTDIR && !out.no_permission;
}

}  // namespace

const std::vector<std::string>& readable_extensions() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (const auto& e : TagLib::FileRef::defaultFileExtensions())
            out.push_back(lower_ascii(e.to8Bit(true)));
        std::sort(out.begin(), out.end());
        return out;
    }();
    return list;
}

tag_read read_tags(const std::string& path) {
    silence_taglib();
    tag_read out;
    // The host opens the file itself: TagLib would say only "null" when that fails.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        open_failed(errno, out);
        return out;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        open_failed(errno, out);
        ::close(fd);
        return out;
    }
    read_only_stream stream(fd, path, static_cast<long>(st.st_size));
    // Replaced by a folder or a pipe since it was listed.
    if (!S_ISREG(st.st_mode)) {
        out.reason = "not a readable audio file";
        return out;
    }
    last_taglib_message.clear();
    errno = 0;
    TagLib::FileRef f(&stream, true, TagLib::AudioProperties::Average);
    const int taglib_errno = errno;
    // A read that failed (an I/O error) leaves the tags incomplete, whatever TagLib made of them.
    if (stream.read_error()) {
        out.reason = std::strerror(stream.read_error());
        out.host_error = true;
        return out;
    }
    if (f.isNull() || !f.file()->isValid()) {
        if (is_host_failure(taglib_errno)) {
            out.reason = std::strerror(taglib_errno);
            out.host_error = true;
            return out;
        }
        out.reason = "not a readable audio file";
        if (!last_taglib_message.empty()) out.reason += " (" + last_taglib_message + ")";
        return out;
    }
    // Some readers accept any bytes (an MPEG reader searches for frames); with no stream found
    // every figure is zero.
    const auto* props = f.audioProperties();
    if (!props || (props->lengthInMilliseconds() == 0 && props->sampleRate() == 0 &&
                   props->bitrate() == 0)) {
        out.reason = "no audio stream found";
        return out;
    }
    out.length = props->lengthInMilliseconds() / 1000.0;
    for (const auto& [key, values] : f.file()->properties()) {
        std::string field = lower_ascii(utf8_of(key));
        for (const auto& v : values) out.tags.emplace_back(field, utf8_of(v));
    }
    out.ok = true;
    return out;
}

}  // namespace host
