// The five jobs that read exactly one track feed: user top, loved and recent tracks, tag top
// tracks and artist top tracks.
#pragma once

#include <string>

#include "jobs/generation_job.h"
#include "lastfm/feed_requests.h"

namespace mxd {

// What tells one single-feed job from another (the table in single_feed_jobs.cpp).
struct single_feed_kind {
    const char* download_text;
    const char* name_suffix;  // after the quoted subject
    bool (*request)(const std::string& subject, const std::string& period, lastfm::feed_tracks& out,
                    abort_callback& abort);
};

class single_feed_job : public generation_job {
protected:
    single_feed_job(const single_feed_kind& kind, std::string subject, std::string period);
    // An abort inside the download ends run; the playlist is then left empty.
    void gather(threaded_process_status& status, abort_callback& abort) override;

private:
    const single_feed_kind& kind_;
    std::string subject_;
    std::string period_;
    lastfm::feed_tracks feed_;
};

class GenerateUserTopTracksPlaylist : public single_feed_job {
public:
    GenerateUserTopTracksPlaylist(std::string user, std::string period);
};

class GenerateUserLovedTracksPlaylist : public single_feed_job {
public:
    explicit GenerateUserLovedTracksPlaylist(std::string user);
};

class GenerateUserRecentTracksPlaylist : public single_feed_job {
public:
    explicit GenerateUserRecentTracksPlaylist(std::string user);
};

class GenerateTagTopTracksPlaylist : public single_feed_job {
public:
    explicit GenerateTagTopTracksPlaylist(std::string tag);
};

class GenerateArtistTopTracksPlaylist : public single_feed_job {
public:
    explicit GenerateArtistTopTracksPlaylist(std::string artist);
};

}  // namespace mxd
