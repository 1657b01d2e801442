// Loads an XSPF file into a playlist: every track of the file matched against the library by
// title, creator, album, track number and duration. A background job like the generation jobs,
// but the file stands in for the download, repeated tracks are kept and the playlist is named
// after the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "matching/library_index.h"
#include "matching/track_matcher.h"
#include "sdk/services/threaded_process.h"

namespace mxd {

// Files above this size are refused.
inline constexpr uint64_t xspf_size_limit = 0x8000000;

// The entries of an XSPF text, in file order (parallel lists: the five fields matched against the
// library, and the first location, for entries found by where the file is).
struct xspf_entries {
    std::vector<std::string> titles, creators, albums, locations;
    std::vector<uint32_t> tracknumbers, durations;  // no_value when absent
    bool is_playlist = false;  // the text has a "playlist" element (the lists may still be empty)
    size_t size() const { return titles.size(); }
};
// Reads the text as it is (after a UTF-8 byte-order mark, which is dropped).
xspf_entries read_xspf_entries(std::string_view text);

// The text after the last '\', '/' or '|' of path, without the part from its last '.'.
std::string playlist_name_of_path(std::string_view path);

class LoadXSPFPlaylist : public threaded_process_callback {
    MXD_IMPLEMENTS(threaded_process_callback)
public:
    explicit LoadXSPFPlaylist(std::string path);

    void on_init(window_handle parent) override;
    // Throws for a file that cannot be read or is too large; the host reports it.
    void run(threaded_process_status& status, abort_callback& abort) override;
    // A file that could not be read, or that is no playlist at all, leaves an existing playlist
    // of its name as it was (and fails, for the host to report).
    void on_done(window_handle parent, bool was_aborted) override;

private:
    std::string path_;
    match_settings settings_;
    library_index index_;
    xspf_entries entries_;
    metadb_handle_list result_;
    bool read_ = false;
};

}  // namespace mxd
