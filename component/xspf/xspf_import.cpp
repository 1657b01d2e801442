/*
 * Loads an XSPF file into a playlist as a job in three steps that share its members. on_init
 * collects the library's items, run indexes them, parses the file and looks up a library track for
 * each entry, and on_done fills a playlist named after the file with the hits. The order matters:
 * run searches what on_init gathered, and on_done relies on read_ and result_ from run.
 */
#include "xspf/xspf_import.h"

#include <stdexcept>

#include "jobs/fill_named_playlist.h"
#include "jobs/generation_job.h"
#include "lastfm/xml_reader.h"
#include "sdk/module/host_calls.h"
#include "sdk/module/runtime.h"
#include "sdk/services/filesystem.h"
#include "xspf/xspf_locations.h"

namespace mxd {

namespace {

// The element's text when the track has exactly one of it.
std::string_view only_text(const xml::node& track, std::string_view element) {
    // A repeated element counts as missing: two titles give empty text, not the first of them.
    if (xml::child_count(track, element) != 1) return {};
    return xml::first_text(xml::child(track, element)).value_or("");
}

uint32_t only_number(const xml::node& track, std::string_view element) {
    if (xml::child_count(track, element) != 1) return no_value;
    return read_decimal(xml::first_text(xml::child(track, element)).value_or(""));
}

std::string read_whole_file(const std::string& path) {
    auto fs = try_service<filesystem>();
    if (!fs) throw std::runtime_error("the host offers no file system");
    service_ptr_t<file> f;
    uint64_t size = 0;
    try {
        f = file_open_read(*fs, path);
        size = file_get_size(*f);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("cannot open '" + path + "': " + e.what());
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > xspf_size_limit) throw std::runtime_error("Unsupported format or corrupted file");
    std::string text(static_cast<size_t>(size), '\0');
    abort_callback_dummy never;  // the loader does not look at the abort request
    size_t at = 0;
    while (at < text.size()) {
        size_t got = file_read(*f, text.data() + at, text.size() - at, never);
        // A read may return less than asked, hence the loop; 0 means the file ended before its
        // reported size, and going on would never finish.
        if (got == 0) break;
        at += got;
    }
    // Drops the unfilled zero bytes: of 100 reported and 60 read, 60 stay.
    text.resize(at);
    return text;
}

}  // namespace

xspf_entries read_xspf_entries(std::string_view text) {
    // Skips the UTF-8 byte order mark, so the parser starts at the markup.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    xspf_entries e;
    xml::node playlist = xml::parse_document(text, "playlist");
    e.is_playlist = !xml::is_empty(playlist);
    xml::node list = xml::child(playlist, "trackList");
    size_t n = xml::child_count(list, "track"), cursor = 0;
    for (size_t i = 0; i < n; ++i) {
        xml::node track = xml::child(list, "track", cursor);
        // Each track adds one element to all six lists, even when a field is missing, so index i
        // means the same track in each.
        e.titles.emplace_back(only_text(track, "title"));
        e.creators.emplace_back(only_text(track, "creator"));
        e.albums.emplace_back(only_text(track, "album"));
        e.tracknumbers.push_back(only_number(track, "trackNum"));
        e.durations.push_back(only_number(track, "duration"));
        // Unlike the fields above, the first location is taken even when there are several, which
        // XSPF permits.
        e.locations.emplace_back(xml::first_text(xml::child(track, "location")).value_or(""));
    }
    return e;
}

// The dot is sought only after the last separator, so a dot in a folder name cuts nothing:
// "D:\v1.2\mix" gives "mix", and "road.trip.xspf" gives "road.trip".
std::string playlist_name_of_path(std::string_view path) {
    size_t cut = path.find_last_of("\\/|");
    std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    size_t dot = name.find_last_of('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

LoadXSPFPlaylist::LoadXSPFPlaylist(std::string path)
    : path_(std::move(path)), settings_(match_settings::current()) {}

void LoadXSPFPlaylist::on_init(window_handle) {
    index_.handles.clear();
    if (auto library = try_service<library_manager>()) {
        handle_sink_list sink(index_.handles);
        library->get_all_items(sink);
    }
}

void LoadXSPFPlaylist::run(threaded_process_status& status, abort_callback&) {
    show(status, "Querying Local Database...");
    build_library_index(index_);
    show(status, "Loading XSPF Playlist...");
    entries_ = read_xspf_entries(read_whole_file(path_));
    read_ = entries_.is_playlist;
    show(status, "Matching Tracks...");
    tracks_by_location by_location(index_);
    // The location is tried after the five fields here, so only a miss of both is reported.
    match_settings fields_only = settings_;
    // With both options on, match_track stays silent and report_unmatched below speaks once the
    // location has missed too; with tolerant matching off there is no second try, so the flag
    // passes unchanged.
    fields_only.output_unmatched = settings_.output_unmatched && !settings_.tolerant_matching;
    for (size_t i = 0; i < entries_.size(); ++i) {
        metadb_handle_ptr h;
        if (entries_.titles[i].empty() && entries_.creators[i].empty()) {
            // Nothing to compare but where the file is; the five fields would only find an
            // untagged track, the same one for every such entry.
            h = by_location.find(entries_.locations[i]);
            if (!h && settings_.output_unmatched)
                console_printf("foo_mixdrift: unmatched location: '%s'", entries_.locations[i]);
        } else {
            track_query q;
            q.title = entries_.titles[i];
            q.artist = entries_.creators[i];
            q.length = entries_.durations[i];
            q.album = entries_.albums[i];
            q.tracknumber = entries_.tracknumbers[i];
            h = match_track(q, index_, fields_only);
            if (!h && settings_.tolerant_matching) {
                h = by_location.find(entries_.locations[i]);
                if (!h && settings_.output_unmatched) report_unmatched(q);
            }
        }
        // Repeats stay: a track the file names twice is in the playlist twice.
        if (h) result_.push_back(h);
    }
}

void LoadXSPFPlaylist::on_done(window_handle, bool) {
    // read_ tells a file that is no playlist from one whose entries all missed; the latter still
    // goes to fill_playlist, with an empty result_.
    if (!read_) fail_keeping_playlist(playlist_name_of_path(path_), "no XSPF playlist in the file");
    fill_playlist(playlist_name_of_path(path_), result_);
}

}  // namespace mxd
