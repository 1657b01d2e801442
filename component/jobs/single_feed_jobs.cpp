/*
 * Gives five jobs one shared body: a constant table entry holds the texts and the request of each,
 * and the constructors at the end only choose the entry. The gather step makes the one request
 * into feed_ and appends the matches to result_ in feed order. With a single download, an unusable
 * reply means no usable reply at all, so on_done then fails and leaves an existing playlist alone.
 */
#include "jobs/single_feed_jobs.h"

namespace mxd {

namespace {

using lastfm::feed_tracks;

// The requests share one signature so that gather can call them alike; only this one passes the
// period on.
const single_feed_kind user_top_tracks = {
    "Downloading Last.fm Top Tracks feed...", "' Top Tracks",
    [](const std::string& user, const std::string& period, feed_tracks& out, abort_callback& a) {
        return lastfm::user_get_top_tracks(user, period, out, a);
    }};
const single_feed_kind user_loved_tracks = {
    "Downloading Last.fm Loved Tracks feed...", "' Loved Tracks",
    [](const std::string& user, const std::string&, feed_tracks& out, abort_callback& a) {
        return lastfm::user_get_loved_tracks(user, out, a);
    }};
const single_feed_kind user_recent_tracks = {
    "Downloading Last.fm Recent Tracks feed...", "' Recent Tracks",
    [](const std::string& user, const std::string&, feed_tracks& out, abort_callback& a) {
        return lastfm::user_get_recent_tracks(user, out, a);
    }};
const single_feed_kind tag_top_tracks = {
    "Downloading Last.fm Top Tracks feed...", "' Top Tracks",
    [](const std::string& tag, const std::string&, feed_tracks& out, abort_callback& a) {
        return lastfm::tag_get_top_tracks(tag, out, a);
    }};
const single_feed_kind artist_top_tracks = {
    "Downloading Last.fm Top Tracks feed...", "' Top Tracks",
    [](const std::string& artist, const std::string&, feed_tracks& out, abort_callback& a) {
        return lastfm::artist_get_top_tracks(artist, out, a);
    }};

}  // namespace

// The base is initialized first, so `subject` is still whole when the name is composed and can be
// moved from afterwards. The suffix brings the closing quote: rock with "' Top Tracks" gives
// "'rock' Top Tracks".
single_feed_job::single_feed_job(const single_feed_kind& kind, std::string subject,
                                 std::string period)
    : generation_job("'" + subject + kind.name_suffix),
      kind_(kind),
      subject_(std::move(subject)),
      period_(std::move(period)) {}

void single_feed_job::gather(threaded_process_status& status, abort_callback& abort) {
    show(status, kind_.download_text);
    // The request runs before count_download is entered, so an abort thrown from it is not
    // counted.
    count_download(kind_.request(subject_, period_, feed_, abort));
    show(status, "Matching Tracks...");
    // Entries without a library track are dropped; repeats stay until the Deduplicate step.
    for (size_t i = 0; i < feed_.size(); ++i)
        if (auto track = match(feed_.titles[i], feed_.artists[i])) result_.push_back(track);
}

// The job keeps a reference to the table entry and reads it again on the worker thread, so a
// temporary would not do here.
GenerateUserTopTracksPlaylist::GenerateUserTopTracksPlaylist(std::string user, std::string period)
    : single_feed_job(user_top_tracks, std::move(user), std::move(period)) {}

GenerateUserLovedTracksPlaylist::GenerateUserLovedTracksPlaylist(std::string user)
    : single_feed_job(user_loved_tracks, std::move(user), {}) {}

GenerateUserRecentTracksPlaylist::GenerateUserRecentTracksPlaylist(std::string user)
    : single_feed_job(user_recent_tracks, std::move(user), {}) {}

GenerateTagTopTracksPlaylist::GenerateTagTopTracksPlaylist(std::string tag)
    : single_feed_job(tag_top_tracks, std::move(tag), {}) {}

GenerateArtistTopTracksPlaylist::GenerateArtistTopTracksPlaylist(std::string artist)
    : single_feed_job(artist_top_tracks, std::move(artist), {}) {}

}  // namespace mxd
