/*
 * Composes the captions of the Last.fm context menu items and runs their commands, all driven by
 * one constant table. The host addresses an item by its position in that table. Display and
 * command each read the tags of the first selected track anew, so nothing is kept between the two
 * calls. A command then goes one of two ways: a row with a job maker hands a new job to
 * start_generation_job, while a row with console lines runs its Last.fm action directly and prints
 * the outcome.
 */
#include "menus/contextmenu_mxd.h"

#include <exception>
#include <string>

#include "jobs/similarity_jobs.h"
#include "jobs/single_feed_jobs.h"
#include "jobs/start_generation_job.h"
#include "lastfm/track_actions.h"
#include "matching/library_index.h"
#include "sdk/module/runtime.h"
#include "settings.h"

namespace mxd {

namespace {

using job_ptr = service_ptr_t<threaded_process_callback>;

// The console lines of a track action: "%s" the title, then the artist.
struct action_lines {
    const char* success;
    const char* failure;
    // Printed as it stands, without arguments, so unlike the other two it must hold no "%s".
    const char* tags_unknown;
};

// One row of the table: what the host is told about an item, the pieces of its caption and its
// action. The texts are plain pointers to literals, which lets the whole table be constexpr.
struct item_spec {
    const char* name;
    GUID guid;
    const char* description;
    // Caption: caption_before, then the title and "' By '" when needs_title, then the artist,
    // then caption_after, then (with_level) the recursion limit and " Similar Tracks".
    bool needs_title;
    // The quotes around the names are split over the pieces: this one ends with the opening quote
    // and caption_after starts with the closing one.
    const char* caption_before;
    const char* caption_after;
    bool with_level;
    // Exactly one of the two actions.
    job_ptr (*make_job)(const std::string& title, const std::string& artist);
    // Null for a job item. context_command also tests it to decide whether missing tags are worth
    // a console line.
    const action_lines* track_lines;
    // Read only when make_job is null; the job rows leave it value-initialized.
    lastfm::track_action track;
};

constexpr action_lines love_lines{"foo_mixdrift: successfully loved '%s' by '%s'",
                                  "foo_mixdrift: failed to love '%s' by '%s'",
                                  "foo_mixdrift: failed to love track: title and/or artist not known"};
constexpr action_lines unlove_lines{
    "foo_mixdrift: successfully unloved '%s' by '%s'", "foo_mixdrift: failed to unlove '%s' by '%s'",
    "foo_mixdrift: failed to unlove track: title and/or artist not known"};
constexpr action_lines ban_lines{"foo_mixdrift: successfully banned '%s' by '%s'",
                                 "foo_mixdrift: failed to ban '%s' by '%s'",
                                 "foo_mixdrift: failed to ban track: title and/or artist not known"};
constexpr action_lines unban_lines{
    "foo_mixdrift: successfully unbanned '%s' by '%s'", "foo_mixdrift: failed to unban '%s' by '%s'",
    "foo_mixdrift: failed to unban track: title and/or artist not known"};

// The GUID sits in the row, so an item keeps its identity when rows are reordered and only its
// index changes. The lambdas capture nothing, which is what lets them convert to the plain
// function pointer make_job.
constexpr item_spec items[] = {
    {"Last.fm Artist Top Tracks", guid_literal("{F6551356-F794-472F-A374-B984C6B03205}"),
     "Generates a playlist with the top tracks on Last.fm of the selected artist.", false,
     "Last.fm '", "' Top Tracks", false,
     [](const std::string&, const std::string& artist) -> job_ptr {
         // The title parameter has no name because needs_title is false here: read_tags leaves the
         // title empty for such a row.
         return service_new<GenerateArtistTopTracksPlaylist>(artist);
     },
     nullptr, {}},
    {"Last.fm Similar Artists Top Tracks", guid_literal("{E922334D-A3C1-45F2-AE36-DB65CF23DE7E}"),
     "Generates a playlist with the top tracks on Last.fm of artists similar to the selected "
     "artist.",
     false, "Last.fm '", "' Similar Artists Top Tracks", false,
     [](const std::string&, const std::string& artist) -> job_ptr {
         return service_new<GenerateSimilarArtistsTopTracksPlaylist>(artist);
     },
     nullptr, {}},
    {"Last.fm Similar Tracks", guid_literal("{1AC77A99-C2B4-4579-A3C9-DB5C0E16DF77}"),
     "Generates a playlist with tracks on Last.fm similar to the selected track.", true,
     "Last.fm '", "' Level ", true,
     [](const std::string& title, const std::string& artist) -> job_ptr {
         return service_new<GenerateSimilarTracksPlaylist>(title, artist);
     },
     nullptr, {}},
    {"Last.fm Love Track", guid_literal("{C39006DD-54F0-41C0-B562-88B68A18747C}"),
     "Love the selected track for Last.fm user.", true, "Last.fm Love '", "'", false, nullptr,
     &love_lines, lastfm::track_action::love},
    {"Last.fm Unlove Track", guid_literal("{8A210201-9AFF-4418-B32B-3B2C895B1A7A}"),
     "Unlove the selected track for Last.fm user.", true, "Last.fm Unlove '", "'", false, nullptr,
     &unlove_lines, lastfm::track_action::unlove},
    {"Last.fm Ban Track", guid_literal("{DE700AD4-18EA-428B-97B2-7B8A35165710}"),
     "Ban the selected track for Last.fm user.", true, "Last.fm Ban '", "'", false, nullptr,
     &ban_lines, lastfm::track_action::ban},
    {"Last.fm Unban Track", guid_literal("{D872EF82-83D1-4A92-B754-B8C20C5923C1}"),
     "Unban the selected track for Last.fm user.", true, "Last.fm Unban '", "'", false, nullptr,
     &unban_lines, lastfm::track_action::unban},
};
// Derived from the table, so a new row is counted and passes the bounds checks below without
// another edit.
constexpr uint32_t item_count = sizeof items / sizeof items[0];

// The tags an item needs from the first selected track; false when they cannot be read.
bool read_tags(const item_spec& item, metadb_handle* first, std::string& title,
               std::string& artist) {
    // The tag readers take a list, so the first track is wrapped in a list of one; further
    // selected tracks have no influence.
    const metadb_handle_list selection{metadb_handle_ptr(first)};
    return item.needs_title ? selection_title_artist(selection, title, artist)
                            : selection_artist(selection, artist);
}

// For title "Song", artist "Band" and a recursion limit of 2, the similar tracks row gives
// "Last.fm 'Song' By 'Band' Level 2 Similar Tracks". The artist top tracks row skips the title
// step and gives "Last.fm 'Band' Top Tracks".
std::string caption(const item_spec& item, const std::string& title, const std::string& artist) {
    std::string text = item.caption_before;
    if (item.needs_title) text += title + "' By '";
    text += artist + item.caption_after;
    // Read each time, so the caption shows the depth a job started now would use.
    if (item.with_level)
        text += std::to_string(cfg_similar_tracks_recursion_limit.get()) + " Similar Tracks";
    return text;
}

// Runs the action on the calling thread and returns after its result is printed. ok turns true
// only through the call's own result, so an abort prints the failure line as well. Any other
// exception passes through to the handlers in context_command, and neither line is printed.
void run_track_action(const item_spec& item, const std::string& title, const std::string& artist) {
    abort_callback_dummy never;
    bool ok = false;
    try {
        ok = lastfm::run_track_action(item.track, title, artist, never);
    } catch (const exception_aborted&) {
        // Only a host that aborts on its own gets here; the action did not happen.
    }
    console_printf(ok ? item.track_lines->success : item.track_lines->failure, title, artist);
}

}  // namespace

uint32_t contextmenu_item_simple_mxd::get_num_items() noexcept { return item_count; }

GUID contextmenu_item_simple_mxd::get_item_guid(uint32_t index) noexcept {
    return index < item_count ? items[index].guid : guid_null;
}

// The fixed name, independent of the selection. An index past the table leaves out untouched.
void contextmenu_item_simple_mxd::get_item_name(uint32_t index, string_sink& out) noexcept {
    if (index < item_count) sink_set(out, items[index].name);
}

bool contextmenu_item_simple_mxd::get_item_description(uint32_t index, string_sink& out) noexcept {
    if (index >= item_count) return false;
    sink_set(out, items[index].description);
    return true;
}

void contextmenu_item_simple_mxd::get_item_default_path(uint32_t, string_sink& out) noexcept {
    sink_set(out, "");
}

uint32_t contextmenu_item_simple_mxd::get_enabled_state(uint32_t) noexcept {
    return state_default_on;
}

bool contextmenu_item_simple_mxd::context_get_display(uint32_t index,
                                                      metadb_handle* const* selection, size_t count,
                                                      string_sink& out, uint32_t&) noexcept {
    // The order matters: count is tested before selection[0] is read, so an empty selection is
    // never dereferenced.
    if (index >= item_count || count == 0 || !selection[0]) return false;
    const item_spec& item = items[index];
    // Reading tags and joining strings can throw, and an exception leaving a noexcept method would
    // terminate the host.
    try {
        std::string title, artist;
        if (read_tags(item, selection[0], title, artist))
            sink_set(out, caption(item, title, artist));
        else
            sink_set(out, item.name);
    } catch (...) {
        // The plain name needs no string building, so the item still appears with a usable text
        // after a failure above.
        sink_set(out, item.name);
    }
    return true;
}

void contextmenu_item_simple_mxd::context_command(uint32_t index, metadb_handle* const* selection,
                                                  size_t count, const GUID&) noexcept {
    if (index >= item_count) return;
    if (!main_thread_check()) return;
    if (count == 0 || !selection[0]) return;
    const item_spec& item = items[index];
    try {
        std::string title, artist;
        if (!read_tags(item, selection[0], title, artist)) {
            // A job item has no lines to print and ends silently when its tags are missing.
            if (item.track_lines) console_print(item.track_lines->tags_unknown);
            return;
        }
        // Each row sets exactly one of make_job and track_lines, so on the else path
        // run_track_action can use track_lines without a null test.
        if (item.make_job)
            start_generation_job(item.make_job(title, artist));
        else
            run_track_action(item, title, artist);
    } catch (const std::exception& e) {
        // Reached when making or starting the job throws, and also when a track action fails with
        // something other than an abort.
        console_printf("foo_mixdrift: unable to start the command: %s", e.what());
    } catch (...) {
        console_print("foo_mixdrift: unable to start the command");
    }
}

}  // namespace mxd
