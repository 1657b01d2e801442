// Any bytes as an XSPF file: the entries must stay parallel lists, whatever the input; their
// locations and their titles and creators go through the location reader and the near-match keys.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "matching/tolerant_keys.h"
#include "xspf/xspf_import.h"
#include "xspf/xspf_locations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const mxd::xspf_entries e = mxd::read_xspf_entries(text);
    const size_t n = e.titles.size();
    if (e.creators.size() != n || e.albums.size() != n || e.tracknumbers.size() != n ||
        e.durations.size() != n || e.locations.size() != n)
        __builtin_trap();
    (void)mxd::playlist_name_of_path(text);
    std::string key;
    for (size_t i = 0; i < n; ++i) {
        (void)mxd::location_file(e.locations[i]);
        mxd::tolerant_title_key(e.titles[i], key);
        mxd::tolerant_artist_key(e.creators[i], key);
        (void)mxd::first_credited_artist(key);
    }
    // The raw bytes too: most inputs are no playlist.
    mxd::tolerant_title_key(text, key);
    (void)mxd::location_file(text);
    return 0;
}
