// Jobs that read one track feed per name of a list (users, or similar artists): the list comes
// from a names request or is given; each name's feed is downloaded and matched in turn, and the
// matches are either summed by play count and sorted, or put one after the other.
#pragma once

#include <string>
#include <vector>

#include "jobs/generation_job.h"
#include "lastfm/feed_requests.h"

namespace mxd {

class playcount_merge;

// Where the names come from.
struct name_source {
    const char* download_text;
    bool (*request)(const std::string& subject, std::vector<std::string>& names,
                    abort_callback& abort);
};

enum class merge_mode { sum_playcounts, concatenate };

// The feed read for each name.
struct per_name_feed {
    const char* download_text_end;  // after "k/n: Downloading '" and the name
    bool (*request)(const std::string& name, const std::string& period, lastfm::feed_tracks& out,
                    abort_callback& abort);
    merge_mode merge;
};

class per_name_feed_job : public generation_job {
protected:
    // source null: `names` is the list, and there is no names request.
    per_name_feed_job(std::string name_text, const name_source* source, std::string subject,
                      std::vector<std::string> names, const per_name_feed& feed,
                      std::string period);

    void gather(threaded_process_status& status, abort_callback& abort) override;

private:
    // One name's download and match; false when an abort ends the loop.
    bool gather_one(size_t k, size_t n, const std::string& name, playcount_merge* merge,
                    threaded_process_status& status, abort_callback& abort);

    const name_source* source_;
    std::string subject_;
    std::vector<std::string> names_;
    const per_name_feed& feed_;
    std::string period_;
    lastfm::feed_tracks tracks_;
};

}  // namespace mxd
