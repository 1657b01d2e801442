// Keeps the copies of the playlists in their sinks up to date: the store reports each changed
// playlist, and flush hands the changed ones to every sink once a change is complete (a job's
// whole on_done, a command), so a copy never shows a playlist half made.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/services/playlists/playlist_sink.h"

namespace host {

class profile;
class playlist_store;

class playlist_sync {
public:
    // Watches `store` from now on.
    playlist_sync(profile& prof, playlist_store& store);
    ~playlist_sync();
    playlist_sync(const playlist_sync&) = delete;
    playlist_sync& operator=(const playlist_sync&) = delete;

    void add_sink(std::unique_ptr<playlist_sink> sink);
    bool has_sinks() const { return !sinks_.empty(); }

    // Hands the playlists changed since the last flush to every sink, and returns them. A copy
    // that cannot be written is told in one line and counted; the others are still written.
    std::vector<int64_t> flush();
    // Every playlist to `sink`, and the copies it recorded of playlists gone removed. Returns
    // the number of copies that failed (each told in one line).
    size_t put_all(playlist_sink& sink);

    // Copies that could not be written or removed since the start.
    size_t failures() const { return failures_; }
    // Playlists changed since the start, in the order of their first change.
    std::vector<int64_t> changed_since_start() const;

private:
    bool put_or_drop(playlist_sink& sink, int64_t id);

    profile& prof_;
    playlist_store& store_;
    std::vector<std::unique_ptr<playlist_sink>> sinks_;
    mutable std::mutex mutex_;  // guards the two lists below; the store reports from any thread
    std::set<int64_t> pending_;
    std::vector<int64_t> changed_;
    size_t failures_ = 0;
};

// The rows of the profile that say which copy a sink wrote of which playlist ("sink" is the
// sink's kind, "name" where the copy is: a file path, a stored playlist's name). Writers run in
// their own transaction and throw profile_error.
struct playlist_copy {
    int64_t playlist_id = 0;
    std::string name;
};
std::vector<playlist_copy> recorded_copies(profile& prof, const std::string& sink);
void record_copy(profile& prof, const std::string& sink, const playlist_copy& copy);
void forget_copy(profile& prof, const std::string& sink, int64_t playlist_id);

}  // namespace host
