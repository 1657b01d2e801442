// The signed write requests on the user's Last.fm account: love, unlove, ban and unban one track.
// Each asks for a new mobile session with the stored user name and password digest, then posts
// the signed request. Main thread; blocks for the two exchanges.
#pragma once

#include <string>

#include "sdk/abort.h"

namespace mxd::lastfm {

enum class track_action { love, unlove, ban, unban };

// True when Last.fm accepted the request. Before returning false it has printed one console line
// saying why. Title and artist are sent exactly as given. Throws exception_aborted when abort is
// signalled; nothing else.
bool run_track_action(track_action action, const std::string& title, const std::string& artist,
                      abort_callback& abort);

inline bool love_track(const std::string& title, const std::string& artist, abort_callback& abort) {
    return run_track_action(track_action::love, title, artist, abort);
}
inline bool unlove_track(const std::string& title, const std::string& artist,
                         abort_callback& abort) {
    return run_track_action(track_action::unlove, title, artist, abort);
}
inline bool ban_track(const std::string& title, const std::string& artist, abort_callback& abort) {
    return run_track_action(track_action::ban, title, artist, abort);
}
inline bool unban_track(const std::string& title, const std::string& artist, abort_callback& abort) {
    return run_track_action(track_action::unban, title, artist, abort);
}

}  // namespace mxd::lastfm
