/*
 * Cuts track elements out of a fixture's text and assembles pages of loved tracks from any indexed
 * source of such blocks.
 */
#include "loved_pages.h"

#include <algorithm>

#include "replies.h"

namespace mxd::standin {

std::vector<std::string> track_blocks(std::string_view text) {
    static constexpr std::string_view open = "<track", close = "</track>";
    std::vector<std::string> blocks;
    size_t at = 0;
    while ((at = text.find(open, at)) != std::string_view::npos) {
        size_t after = at + open.size();
        // "<tracks>" or "<track/>" are not the element we want.
        if (after >= text.size() ||
            (text[after] != '>' && text[after] != ' ' && text[after] != '\n' &&
             text[after] != '\t' && text[after] != '\r')) {
            at = after;
            continue;
        }
        // A block runs to the first closing tag, so track elements must not be nested; one that is
        // never closed ends the scan and is dropped.
        size_t end = text.find(close, after);
        if (end == std::string_view::npos) break;
        end += close.size();
        blocks.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return blocks;
}

std::string loved_page(std::string_view user, const loved_tracks& tracks, unsigned page,
                       unsigned limit) {
    if (limit == 0) limit = 50;
    if (page == 0) page = 1;
    size_t total = tracks.count;
    // Rounds up: 120 tracks at 50 a page make 3 pages, and no tracks make 0.
    size_t total_pages = (total + limit - 1) / limit;
    size_t shown_page = total == 0 ? 0 : page;
    std::string out = "<lovedtracks user=\"" + xml_escape(user) + "\" page=\"" +
                      std::to_string(shown_page) + "\" perPage=\"" + std::to_string(limit) +
                      "\" totalPages=\"" + std::to_string(total_pages) + "\" total=\"" +
                      std::to_string(total) + "\">\n";
    // Widened before multiplying, so a large page number does not wrap in unsigned. Page 3 of
    // those 120 covers indexes 100 to 119; a page past the end has a header but no tracks.
    size_t first = static_cast<size_t>(page - 1) * limit;
    size_t last = std::min(total, first + limit);
    for (size_t i = first; i < last; ++i) {
        out += tracks.block(i);
        out += '\n';
    }
    out += "</lovedtracks>\n";
    return out;
}

}  // namespace mxd::standin
