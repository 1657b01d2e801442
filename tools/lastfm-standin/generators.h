// Synthetic replies for tests and benchmarks, with names derived deterministically.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mxd::standin {

// Loved track i (0-based) of a generated list: title "Loved Track <i+1>", artist
// "Artist <i % 50 + 1>".
std::string generated_loved_track(size_t i);

// The <similartracks> element for (artist, track) with count tracks; track i (1-based) is
// "<track>/<i>" by "<artist>/<i>", so every level of a recursion finds fresh names.
std::string synthetic_similar_tracks(std::string_view artist, std::string_view track,
                                     unsigned count);

}  // namespace mxd::standin
