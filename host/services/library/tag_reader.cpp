#include "host/services/library/tag_reader.h"

#include <fcntl.h>
#include <taglib/fileref.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tfile.h>
#include <taglib/tpropertymap.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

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

// Whether a failed open says the file is gone, rather than that the host could not open it.
bool means_gone(int e) { return e == ENOENT || e == ENOTDIR; }

// Failures of the system, not of the file. (Not EACCES: TagLib tries to open for writing first
// and leaves that errno behind for a read-only file it then reads.)
bool is_host_failure(int e) { return e == EMFILE || e == ENFILE || e == ENOMEM || e == EIO; }

bool host_cannot_open(const std::string& path, tag_read& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    out.reason = std::strerror(errno);
    out.no_permission = errno == EACCES || errno == EPERM;
    out.host_error = !means_gone(errno) && !out.no_permission;
    return true;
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
    // TagLib says only "null" for a file it cannot open; find the real reason first.
    if (host_cannot_open(path, out)) return out;
    last_taglib_message.clear();
    errno = 0;
    TagLib::FileRef f(path.c_str(), true, TagLib::AudioProperties::Average);
    const int taglib_errno = errno;
    if (f.isNull() || !f.file()->isValid()) {
        // TagLib opens the file itself and says only "null" when that fails (other threads may
        // have freed descriptors since, so a second open cannot tell); errno of this thread can.
        if (is_host_failure(taglib_errno)) {
            out.reason = std::strerror(taglib_errno);
            out.host_error = true;
            return out;
        }
        if (host_cannot_open(path, out)) return out;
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
        std::string field = lower_ascii(key.to8Bit(true));
        for (const auto& v : values) out.tags.emplace_back(field, v.to8Bit(true));
    }
    out.ok = true;
    return out;
}

}  // namespace host
