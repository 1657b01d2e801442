// Any bytes: parse with and without a top name, then walk a few look-ups the readers use.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lastfm/xml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace xml = mxd::xml;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const xml::node lfm = xml::parse_document(text, "lfm");
    // Asking for a top name must give either an empty node or a node of that name; the trap makes
    // the fuzzer report any other result.
    if (!xml::is_empty(lfm) && !xml::names_equal(xml::name(lfm), "lfm")) __builtin_trap();
    const xml::node whole = xml::parse_document(text);
    // Any of these may be an empty node, so the look-ups below are tried on empty nodes too.
    for (const xml::node& top : {lfm, whole, xml::child(whole, "playlist")}) {
        const xml::node list = xml::child(
            top, xml::name(xml::child(top, "toptracks")).empty() ? "trackList" : "toptracks");
        // The cursor carries the search position from one child call to the next, so it starts at
        // 0 for each list.
        std::size_t cursor = 0;
        for (xml::node t = xml::child(list, "track", cursor); !xml::is_empty(t);
             t = xml::child(list, "track", cursor)) {
            (void)xml::first_text(xml::child(xml::child(t, "artist"), "name")).value_or("");
            (void)xml::attribute(t, "rank");
        }
        (void)xml::child_count(list, "track");
        (void)xml::attribute_at(top, 0);
        (void)xml::first_text(top);
    }
    return 0;
}
