#pragma once

#include <string>

#include "sdk/services/metadb.h"

namespace mxd {

// On the main thread: finds the playlist "lfm: " + name_text (prefix only with cfg_prefix_lfm)
// without regard to case, or creates it at the end; makes it active, empties it and appends the
// tracks, all selected. Throws std::runtime_error when the host has no playlists or refuses to
// create one; the host reports it.
void fill_named_playlist(const std::string& name_text, const metadb_handle_list& tracks);

// The same with the name exactly as given (no prefix), for playlists named after a file.
void fill_playlist(const std::string& name, const metadb_handle_list& tracks);

// For a job that got nothing to fill its playlist with: an existing playlist of the name
// (prefixed as above) is left as it is; a new name is still created at the end, empty and
// active. Then throws std::runtime_error saying which after `what`, for the host to report.
[[noreturn]] void fail_without_replies(const std::string& name_text,
                                       const std::string& what = "no usable reply from Last.fm");
// The same with the name exactly as given; `what` says what was missing.
[[noreturn]] void fail_keeping_playlist(const std::string& name, const std::string& what);

}  // namespace mxd
