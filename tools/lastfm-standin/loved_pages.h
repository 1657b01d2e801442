// Paging of user.getLovedTracks: the stand-in holds all of a user's loved tracks and serves
// one page of them with the paging attributes the service puts on <lovedtracks>.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mxd::standin {

// All loved tracks of one user; block(i) is the i-th <track>...</track> element, 0-based.
struct loved_tracks {
    size_t count = 0;
    std::function<std::string(size_t)> block;
};

// The <track>...</track> elements of a reply text, in order (a fixture's whole list).
std::vector<std::string> track_blocks(std::string_view reply_text);

// The <lovedtracks> element for page (1-based) with limit tracks per page. An empty list has
// page="0" totalPages="0" as the service sends it.
std::string loved_page(std::string_view user, const loved_tracks& tracks, unsigned page,
                       unsigned limit);

}  // namespace mxd::standin
