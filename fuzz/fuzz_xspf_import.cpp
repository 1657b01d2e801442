// Any bytes as an XSPF file: the entries must stay parallel lists, whatever the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "xspf/xspf_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const mxd::xspf_entries e = mxd::read_xspf_entries(text);
    const size_t n = e.titles.size();
    if (e.creators.size() != n || e.albums.size() != n || e.tracknumbers.size() != n ||
        e.durations.size() != n)
        __builtin_trap();
    (void)mxd::playlist_name_of_path(text);
    return 0;
}
