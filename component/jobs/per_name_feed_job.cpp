/*
 * Works through a list of names: an optional request fills the list, then each feed is downloaded,
 * matched and added to result_ before the next name starts. When play counts are summed, a
 * playcount_merge works directly on result_ and sorts it at the end. An abort during a feed stops
 * the loop but still lets that sort run.
 */
#include "jobs/per_name_feed_job.h"

#include <optional>

#include "jobs/playcount_merge.h"
#include "sdk/format.h"

namespace mxd {

per_name_feed_job::per_name_feed_job(std::string name_text, const name_source* source,
                                     std::string subject, std::vector<std::string> names,
                                     const per_name_feed& feed, std::string period)
    : generation_job(std::move(name_text)),
      source_(source),
      subject_(std::move(subject)),
      names_(std::move(names)),
      feed_(feed),
      period_(std::move(period)) {}

void per_name_feed_job::gather(threaded_process_status& status, abort_callback& abort) {
    if (source_) {
        show(status, source_->download_text);
        // An abort here is not caught, unlike in gather_one, so it leaves run before anything is
        // matched.
        count_download(source_->request(subject_, names_, abort));
    }
    // Set up before the loop because the merge needs result_ still empty; without it gather_one
    // gets a null pointer and appends.
    std::optional<playcount_merge> merge;
    if (feed_.merge == merge_mode::sum_playcounts) merge.emplace(result_);
    const size_t n = names_.size();
    for (size_t k = 1; k <= n; ++k)
        if (!gather_one(k, n, names_[k - 1], merge ? &*merge : nullptr, status, abort)) break;
    if (merge) {
        show(status, "Sorting Tracks By Playcount...");
        merge->sort_by_playcount();
    }
}

bool per_name_feed_job::gather_one(size_t k, size_t n, const std::string& name,
                                   playcount_merge* merge, threaded_process_status& status,
                                   abort_callback& abort) {
    show(status, format("%u/%u: Downloading '%s%s", k, n, name, feed_.download_text_end));
    try {
        count_download(feed_.request(name, period_, tracks_, abort));
    } catch (const exception_aborted&) {
        // Taken like the abort check after this name: the names before are kept, sorted and
        // freed of repeats, rather than leaving them unsorted (or, for the concatenating jobs,
        // with repeats) as an abort escaping run would. The unfinished feed is dropped.
        tracks_.clear();
        return false;
    }
    show(status, format("%u/%u: Matching Tracks...", k, n));
    for (size_t j = 0; j < tracks_.size(); ++j) {
        auto track = match(tracks_.titles[j], tracks_.artists[j]);
        if (!track) continue;
        // A track past the end of the play counts still enters the merge, with 0.
        if (merge)
            merge->add(track, j < tracks_.playcounts.size() ? tracks_.playcounts[j] : 0);
        else
            result_.push_back(std::move(track));
    }
    tracks_.clear();
    // An abort seen only now keeps this name's matches and skips the names after it.
    return !abort.is_aborting();
}

}  // namespace mxd
