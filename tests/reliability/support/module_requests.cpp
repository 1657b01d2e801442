/*
 * Supplies the constant table that pairs each feed method with the host command that sends it, the
 * playlist that shows the result and how a halved reply looks there. The commands that work on a
 * selection take the track from selected_track, while the playlist titles in the same rows spell
 * out its artist and title by hand.
 */
#include "reliability/support/module_requests.h"

namespace mxd::reliability {

// Changing this track means changing the playlist titles in the table as well, since they are
// plain text and do not follow it.
const char* const selected_track = "Velvet Static - Golden Garden";

const std::vector<feed_request>& feed_requests() {
    const std::string sel = selected_track;
    // Built on the first call and kept, so callers can hold on to the reference. The braces fill
    // feed_request by position, so the order of its fields matters here.
    static const std::vector<feed_request> table = {
        {"user.getTopTracks", {"run", "Last.fm Top Tracks/demo_user/Overall"},
         "'demo_user' Top Tracks", partial_shape::prefix, true, true},
        {"user.getLovedTracks", {"run", "Last.fm Loved Tracks/demo_user"},
         "'demo_user' Loved Tracks", partial_shape::prefix, false, true},
        {"user.getRecentTracks", {"run", "Last.fm Recent Tracks/demo_user"},
         "'demo_user' Recent Tracks", partial_shape::prefix, false, true},
        {"user.getFriends", {"run", "Last.fm Top Tracks/demo_user's Friends/Overall"},
         "'demo_user' Friends Top Tracks", partial_shape::subset, false, true},
        {"user.getNeighbours", {"run", "Last.fm Top Tracks/demo_user's Neighbours/Overall"},
         "'demo_user' Neighbours Top Tracks", partial_shape::subset, false, true},
        {"artist.getTopTracks", {"context", "Last.fm Artist Top Tracks", "--select", sel},
         "'Velvet Static' Top Tracks", partial_shape::prefix, true, true},
        {"artist.getSimilar", {"context", "Last.fm Similar Artists Top Tracks", "--select", sel},
         "'Velvet Static' Similar Artists Top Tracks", partial_shape::subset, false, true},
        // The tour sets the recursion limit to 0: one request.
        {"track.getSimilar", {"context", "Last.fm Similar Tracks", "--select", sel},
         "'Golden Garden' By 'Velvet Static' Level 0 Similar Tracks", partial_shape::prefix,
         false, true},
        {"tag.getTopTracks", {"run", "Last.fm Top Tracks/Top Tags/indie"}, "'indie' Top Tracks",
         partial_shape::prefix, true, true},
        {"tag.getTopTags", {"prefs", "--apply"}, "", partial_shape::prefix, false, false},
    };
    return table;
}

}  // namespace mxd::reliability
