/*
 * Reads the path, track, unmatched-output and tolerant-matching options once, at the call, into
 * one match_settings value.
 */
#include "matching/track_matcher.h"
#include "settings.h"

namespace mxd {

match_settings match_settings::current() {
    match_settings s;
    s.path_preference = cfg_path_preference.get();
    s.track_preference = cfg_track_preference.get();
    s.output_unmatched = cfg_output_unmatched.get();
    s.tolerant_matching = cfg_tolerant_matching.get();
    return s;
}

}  // namespace mxd
