#include "jobs/similarity_jobs.h"

#include "sdk/format.h"
#include "settings.h"

namespace mxd {

namespace {

const name_source similar_artists = {
    "Downloading Last.fm Similar Artists feed...",
    [](const std::string& artist, std::vector<std::string>& names, abort_callback& a) {
        return lastfm::artist_get_similar(artist, names, a);
    }};

const per_name_feed artist_top_tracks = {
    "' Last.fm Top Tracks feed...",
    [](const std::string& artist, const std::string&, lastfm::feed_tracks& out, abort_callback& a) {
        return lastfm::artist_get_top_tracks_with_playcounts(artist, out, a);
    },
    merge_mode::sum_playcounts};

std::string similar_tracks_name(const std::string& title, const std::string& artist,
                                unsigned levels) {
    return format("'%s' By '%s' Level %u Similar Tracks", title, artist, levels);
}

}  // namespace

GenerateSimilarArtistsTopTracksPlaylist::GenerateSimilarArtistsTopTracksPlaylist(
    const std::string& artist)
    : per_name_feed_job("'" + artist + "' Similar Artists Top Tracks", &similar_artists, artist, {},
                        artist_top_tracks, {}) {}

GenerateSimilarTracksPlaylist::GenerateSimilarTracksPlaylist(std::string title, std::string artist)
    : generation_job(similar_tracks_name(title, artist, cfg_similar_tracks_recursion_limit.get())),
      title_(std::move(title)),
      artist_(std::move(artist)),
      levels_(cfg_similar_tracks_recursion_limit.get()) {}

void GenerateSimilarTracksPlaylist::gather(threaded_process_status& status, abort_callback& abort) {
    show(status, "Downloading Last.fm Similar Tracks feed...");
    count_download(lastfm::track_get_similar(artist_, title_, queue_, abort));
    recurse(status, abort);
    show(status, "Matching Tracks...");
    for (size_t j = 0; j < queue_.size(); ++j)
        if (auto track = match(queue_.titles[j], queue_.artists[j])) result_.push_back(track);
}

// Level L expands the window [s, e) that the level before appended. A pair seen before is
// requested again; only the Deduplicate step removes repeats.
void GenerateSimilarTracksPlaylist::recurse(threaded_process_status& status,
                                            abort_callback& abort) {
    size_t s = 0;
    size_t e = queue_.size();
    for (unsigned level = 1; level <= levels_; ++level) {
        for (size_t i = s; i < e; ++i) {
            // Copies: the request appends to the queue and may move its strings.
            const std::string title = queue_.titles[i];
            const std::string artist = queue_.artists[i];
            show(status, format("%u/%u:%u/%u: Downloading '%s' By '%s' Last.fm Similar Tracks "
                                "feed...",
                                level, levels_, i + 1, e, title, artist));
            try {
                count_download(lastfm::track_get_similar(artist, title, queue_, abort));
            } catch (const exception_aborted&) {
                // Taken like the abort check after the request: what the queue holds is still
                // matched, rather than an escaping abort leaving the playlist empty.
                return;
            }
            if (abort.is_aborting()) return;
        }
        s = e;
        e = queue_.size();
        if (abort.is_aborting()) return;
    }
}

}  // namespace mxd
