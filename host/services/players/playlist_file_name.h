// A playlist's name as a file name or an MPD stored-playlist name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// The name with "/", NUL and other control characters as "_" and a leading "." as "_" (no
// hidden file, no "." or ".."), cut to at most `max_bytes` on a character boundary; "_" for an
// empty name. Everything else, quotes included, is kept.
std::string safe_playlist_name(std::string_view name, size_t max_bytes);

// The n-th candidate for a name that is taken: "NAME (2)", "NAME (3)", ...; the first is NAME.
std::string numbered_name(const std::string& safe_name, unsigned n);

}  // namespace host
