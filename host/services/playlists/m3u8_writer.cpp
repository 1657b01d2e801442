#include "host/services/playlists/m3u8_writer.h"

#include <cmath>
#include <filesystem>
#include <string_view>

#include "host/common/library/track_record.h"
#include "sdk/utf8.h"

namespace host {

namespace {

// The display text of an entry: a line break inside a tag would start a bogus entry, and an
// .m3u8 file is UTF-8 for its readers, so other controls become a space and a byte that is not
// well-formed UTF-8 becomes U+FFFD.
void append_one_line(std::string& out, std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out += (byte < 0x20 || byte == 0x7F) ? ' ' : text[i];
            ++i;
            continue;
        }
        mxd::utf8_step step = mxd::utf8_next(text.substr(i));
        if (step.length == 0)
            out += "\xEF\xBF\xBD";
        else if (step.code_point <= 0x9F)
            out += ' ';  // a C1 control
        else
            out.append(text.substr(i, step.length));
        i += step.length ? step.length : 1;
    }
}

}  // namespace

m3u8_playlist m3u8_text(const metadb_handle_list& tracks, std::recursive_mutex& lock) {
    return m3u8_text(tracks, lock, [](std::string_view path) { return std::string(path); });
}

m3u8_playlist m3u8_text(const metadb_handle_list& tracks, std::recursive_mutex& lock,
                        const std::function<std::string(std::string_view path)>& path_for) {
    m3u8_playlist playlist;
    std::string& out = playlist.text;
    out = "#EXTM3U\n";
    std::lock_guard guard(lock);
    for (const auto& h : tracks) {
        std::string_view path = path_of_location(h->get_location());
        if (path.find_first_of("\r\n") != std::string_view::npos) {
            playlist.left_out.emplace_back(path);
            continue;
        }
        const file_info* info = h->get_info_locked();
        const char* artist = info ? info->meta_get("artist", 0) : nullptr;
        const char* title = info ? info->meta_get("title", 0) : nullptr;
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
        out += path_for(path);
        out += '\n';
    }
    return playlist;
}

}  // namespace host
