/*
 * Writes each playlist under a free file name in the configured folder and keeps the profile's
 * records of copies in step with the disk. put looks up the recorded name, picks the name to use
 * now, records it, writes the text and then deletes a file left under an old name. drop works in
 * the other order, file first and record after. The records are what the two share: they decide
 * which existing file may be overwritten or removed.
 */
#include "host/services/players/folder_sink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "host/app/terminal_output.h"
#include "host/services/files/replace_file.h"
#include "host/services/library/media_library.h"
#include "host/services/players/playlist_file_name.h"
#include "host/services/playlists/m3u8_writer.h"
#include "host/services/playlists/playlist_sync.h"

namespace host {

namespace {

// Room for " (NN)" and the extension within the usual 255 bytes of a file name.
constexpr size_t max_stem_bytes = 240;

// lstat also finds a dangling symlink. An error other than ENOENT counts as existing, so a name
// that cannot be checked is not taken for a free one.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::string folder_of(const std::string& file) {
    return std::filesystem::path(file).parent_path().string();
}

}  // namespace

folder_sink::folder_sink(profile& prof, media_library& library, folder_sync_config config)
    : prof_(prof), library_(library), config_(std::move(config)) {}

std::string folder_sink::where() const { return "the folder '" + config_.folder + "'"; }

std::string folder_sink::file_for(const playlist_snapshot& list, const std::string& current) const {
    const std::string stem = safe_playlist_name(list.name, max_stem_bytes);
    const std::string ext = std::string(".") + extension_of(config_.format);
    const auto copies = recorded_copies(prof_, kind());
    for (unsigned n = 1;; ++n) {
        std::string candidate = config_.folder + "/" + numbered_name(stem, n) + ext;
        // The list's own file is accepted before the disk is looked at. It normally exists, so the
        // test below would pass it over and the list would change its name at each put.
        if (candidate == current) return candidate;
        bool another_copy = false;
        for (const auto& c : copies) another_copy |= c.playlist_id != list.id && c.name == candidate;
        // A file the profile did not write is never replaced.
        if (!another_copy && !exists(candidate)) return candidate;
    }
}

std::string folder_sink::path_in_file(std::string_view path, size_t& outside) const {
    const std::string& root = config_.relative_to;
    if (root.empty()) return std::string(path);
    // Root "/" becomes an empty prefix, so "/a/b.flac" gives "a/b.flac". With root "/music",
    // "/music/a.flac" gives "a.flac", but "/music2/a.flac" stays absolute because the character
    // after the prefix is not a slash.
    std::string_view prefix = root == "/" ? std::string_view("") : std::string_view(root);
    if (path.size() > prefix.size() + 1 && path.substr(0, prefix.size()) == prefix &&
        path[prefix.size()] == '/')
        return std::string(path.substr(prefix.size() + 1));
    ++outside;
    return std::string(path);
}

void folder_sink::put(const playlist_snapshot& list) {
    std::string current;
    for (const auto& c : recorded_copies(prof_, kind()))
        if (c.playlist_id == list.id) current = c.name;
    const std::string file = file_for(list, current);
    // Recorded before it exists, so a crash never leaves a file of ours that we do not know.
    if (file != current) record_copy(prof_, kind(), {list.id, file});
    size_t outside = 0;
    auto m3u8 = m3u8_text(list.items, library_.mutex(),
                          [&](std::string_view path) { return path_in_file(path, outside); });
    replace_file(file, m3u8.text);
    // Renamed: the file under the old name goes, if it is in this folder (a folder synced
    // before keeps its files).
    if (!current.empty() && current != file && folder_of(current) == config_.folder)
        ::unlink(current.c_str());
    for (const auto& path : m3u8.left_out)
        host_message("mixdrift-host: '" + file + "': '" + path +
                     "' left out: a path with a line break cannot be written in M3U");
    if (outside > 0)
        host_message("mixdrift-host: '" + file + "': " + std::to_string(outside) + " of " +
                     std::to_string(list.items.size()) + " tracks lie outside '" +
                     config_.relative_to + "' and are written with absolute paths");
}

void folder_sink::drop(int64_t playlist_id) {
    for (const auto& c : recorded_copies(prof_, kind())) {
        if (c.playlist_id != playlist_id) continue;
        // A file already gone counts as removed. Other failures throw before forget_copy, so the
        // record stays and a later drop can try again.
        if (::unlink(c.name.c_str()) != 0 && errno != ENOENT)
            throw std::runtime_error("cannot remove '" + c.name + "': " + std::strerror(errno));
        forget_copy(prof_, kind(), playlist_id);
    }
}

}  // namespace host
