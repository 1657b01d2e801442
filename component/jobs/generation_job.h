// The frame every playlist-generation job follows. on_init takes the library snapshot (main
// thread); run goes through the Query step, the job's own download and match, and the
// Deduplicate step (worker thread); on_done fills the playlist named after the job (main thread).
// The host runs the three strictly one after the other, so the fields need no lock.
// A job that downloaded and got no usable reply at all (no reply, an error reply, one that cannot
// be read), or one whose failed downloads leave it with no track, leaves an existing playlist of
// its name as it was instead of emptying it, and its on_done then fails, so the host can tell.
#pragma once

#include <string>

#include "matching/library_index.h"
#include "matching/track_matcher.h"
#include "sdk/services/threaded_process.h"

namespace mxd {

class generation_job : public threaded_process_callback {
    MXD_IMPLEMENTS(threaded_process_callback)

    // threaded_process_callback
    void on_init(window_handle parent) override;
    void run(threaded_process_status& status, abort_callback& abort) final;
    void on_done(window_handle parent, bool was_aborted) override;

    // The playlist name without the optional "lfm: " prefix.
    const std::string& name_text() const { return name_text_; }

protected:
    // Takes the matcher settings now, on the main thread, so the worker never reads a string
    // setting while the preferences page assigns it.
    explicit generation_job(std::string name_text);

    // Between the Query and the Deduplicate step: the job's downloads and matches, which leave
    // the matched tracks in result_. May throw exception_aborted.
    virtual void gather(threaded_process_status& status, abort_callback& abort) = 0;

    // The library track for a feed entry, matched by title and artist only; null when none.
    metadb_handle_ptr match(const std::string& title, const std::string& artist) const;

    // Counts one finished download (not an aborted one) and whether its reply was usable.
    void count_download(bool usable) {
        ++downloads_;
        if (usable) ++usable_replies_;
    }

    metadb_handle_list result_;

private:
    std::string name_text_;
    match_settings settings_;
    library_index index_;
    size_t downloads_ = 0;
    size_t usable_replies_ = 0;
};

// Sets the progress window's item text and shows it at once.
void show(threaded_process_status& status, const std::string& text);

}  // namespace mxd
