// The two jobs built from the selected track: the top tracks of the artists similar to its
// artist (summed by play count), and the tracks similar to it, followed level by level.
#pragma once

#include <string>

#include "jobs/per_name_feed_job.h"

namespace mxd {

class GenerateSimilarArtistsTopTracksPlaylist : public per_name_feed_job {
public:
    explicit GenerateSimilarArtistsTopTracksPlaylist(const std::string& artist);
};

class GenerateSimilarTracksPlaylist : public generation_job {
public:
    // Reads cfg_similar_tracks_recursion_limit now, so the levels expanded and the level in the
    // playlist name are the same number.
    GenerateSimilarTracksPlaylist(std::string title, std::string artist);

protected:
    void gather(threaded_process_status& status, abort_callback& abort) override;

private:
    // Expands the queue level by level; returns when done or an abort was seen.
    void recurse(threaded_process_status& status, abort_callback& abort);

    std::string title_;
    std::string artist_;
    unsigned levels_;
    // Titles and artists of all track.getSimilar replies, in the order they came.
    lastfm::feed_tracks queue_;
};

}  // namespace mxd
