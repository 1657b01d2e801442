#include "jobs/generation_job.h"

#include "jobs/duplicate_removal.h"
#include "jobs/fill_named_playlist.h"
#include "sdk/format.h"
#include "sdk/module/runtime.h"

namespace mxd {

generation_job::generation_job(std::string name_text)
    : name_text_(std::move(name_text)), settings_(match_settings::current()) {}

void generation_job::on_init(window_handle) {
    index_.handles.clear();
    // A host without a library gives an empty snapshot and so an empty playlist.
    if (auto library = try_service<library_manager>()) {
        handle_sink_list sink(index_.handles);
        library->get_all_items(sink);
    }
}

void generation_job::run(threaded_process_status& status, abort_callback& abort) {
    show(status, "Querying Local Database...");
    build_library_index(index_);
    gather(status, abort);
    show(status, "Removing Duplicate Tracks...");
    remove_duplicate_handles(result_);
}

void generation_job::on_done(window_handle, bool) {
    if (downloads_ > 0 && usable_replies_ == 0) fail_without_replies(name_text_);
    // Some replies came, but the playlist would be empty only because the others did not (a
    // neighbours list whose every user's feed then failed): the earlier playlist is kept as well.
    if (usable_replies_ < downloads_ && result_.empty())
        fail_without_replies(name_text_, format("%u of %u downloads from Last.fm failed and no "
                                                "track was found",
                                                downloads_ - usable_replies_, downloads_));
    fill_named_playlist(name_text_, result_);
}

metadb_handle_ptr generation_job::match(const std::string& title, const std::string& artist) const {
    track_query query;
    query.title = title;
    query.artist = artist;
    return match_track(query, index_, settings_);
}

void show(threaded_process_status& status, const std::string& text) {
    status.set_item(text.c_str());
    status.force_update();
}

}  // namespace mxd
