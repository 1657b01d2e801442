/*
 * Checks how XSPF text becomes entries, how a playlist gets its name from a path, and how the load
 * job turns a file into a playlist. read_xspf_entries fills parallel arrays in which one index
 * stands for one track. LoadXSPFPlaylist, run by start_generation_job, matches those entries
 * against the host's tracks and puts the result in a playlist named after the file. The tests look
 * at jobs and playlists right after starting the job, so they need it to have ended by then.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/test_host.h"
#include "support/testdata.h"
#include "xspf/xspf_export.h"
#include "jobs/start_generation_job.h"
#include "xspf/xspf_import.h"

namespace mxd {
namespace {

namespace fs = std::filesystem;

TEST(XspfImport, EntriesOfATrackList) {
    const char* text =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">"
        "<trackList>"
        "<track><title>A &amp; B</title><creator>C</creator><album>D</album><trackNum>07</trackNum>"
        "<duration>1500</duration><location>file:///x.mp3</location></track>"
        "<track><title>one</title><title>two</title><creator>C</creator></track>"
        "<TRACK><Title>Upper</Title></TRACK>"
        "</trackList></playlist>";
    // The byte order mark is skipped, entities are decoded, "07" reads as 7 and element names
    // match in either case. A field without a value keeps its slot, as "" or no_value, so index 1
    // means the second track in each array.
    xspf_entries e = read_xspf_entries(text);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e.titles[0], "A & B");
    EXPECT_EQ(e.creators[0], "C");
    EXPECT_EQ(e.albums[0], "D");
    EXPECT_EQ(e.tracknumbers[0], 7u);
    EXPECT_EQ(e.durations[0], 1500u);
    EXPECT_EQ(e.titles[1], "");  // two titles: none is taken
    EXPECT_EQ(e.tracknumbers[1], no_value);
    EXPECT_EQ(e.durations[1], no_value);
    EXPECT_EQ(e.titles[2], "Upper");
    EXPECT_EQ(read_xspf_entries("not xml at all").size(), 0u);
    EXPECT_EQ(read_xspf_entries("<playlist><title>no list</title></playlist>").size(), 0u);
}

TEST(XspfImport, PlaylistNameFromPath) {
    struct row {
        const char* path;
        const char* name;
    };
    // The name starts after the last backslash, slash or '|' and ends before the last dot, so
    // "Party.Mix.xspf" keeps its first dot and "list" stays whole.
    const row rows[] = {{"C:\\Music\\Party.Mix.xspf", "Party.Mix"},
                        {"C:\\Music\\list", "list"},
                        {"/home/a/Road Trip.xspf", "Road Trip"},
                        {"archive|inner.xspf", "inner"},
                        {"plain.xspf", "plain"}};
    for (const auto& r : rows) EXPECT_EQ(playlist_name_of_path(r.path), r.name) << r.path;
}

// What each shared sample gives: the number of entries and the first entry's fields, read from
// the files by hand. A track list under another name, a misspelled root or prefixed names give
// nothing; a CDATA-only title is no text; "320000.0" reads as 320000.
TEST(XspfImport, SharedSamplesGiveTheirEntries) {
    std::string dir = testdata_dir();
    if (dir.empty()) GTEST_SKIP() << "shared test data not found (set MIXDRIFT_TESTDATA)";
    struct row {
        const char* file;
        size_t entries;
        const char* title;  // of the first entry
        const char* creator;
        uint32_t duration;
    };
    const uint32_t none = no_value;
    // An empty title or creator means that nothing was taken for the first entry. A duration of 0
    // is a value read from the file and differs from none.
    const row rows[] = {
        {"amarok__test2_relative_nonascii_location.xspf", 24, "Sunset", "Ammonite", 191000},
        {"amarok__test_magnatune_trackNum.xspf", 23, "Sunset", "Ammonite", 191000},
        {"clementine__test_no_namespace_no_version.xspf", 1, "Foo", "Bar", 60000},
        {"kodi__test_numeric_charref_146_relative_empty.xspf", 7, "", "", none},
        {"martlin__empty_no_tracklist.xspf", 0, "", "", none},
        {"martlin__from_parole_player.xspf", 3, "One More Time.mp3", "", none},
        {"martlin__from_vlc_linux_file_uris.xspf", 3, "", "", 320000},
        {"martlin__full_all_elements.xspf", 1, "Sample track", "The sample creator", 360000},
        {"martlin__incorrect_syntax.xspf", 0, "", "", none},
        {"martlin__jmop_extension_misspelled_aplication.xspf", 3, "One More Time", "", 320000},
        {"martlin__minimal_spec_copy.xspf", 3, "", "", none},
        {"martlin__youtube_ncs_nonascii_multiline_title_trackNum01.xspf", 49, "Fade", "Alan Walker", 0},
        {"quodlibet__non_compliant_no_namespace_emoji_path.xspf", 1, "Your Love Is a Miracle",
         "Average White Band", 223866},
        {"rhythmbox__iradio_initial_per_track_extension_genre.xspf", 13,
         "HBR1.com - I.D.M. Tranceponder", "", none},
        {"skyneg__bom_full_spec_sample_prefixed_extension.xspf", 3, "Track Title", "Track Creator",
         12345},
        {"taoyouh__not_strict_removed_in_later_commit.xspf", 3, "", "", none},
        {"taoyouh__utf8_with_bom_no_trailing_newline.xspf", 3, "", "", none},
        {"thedava__invalid_misspelled_root.xspf", 0, "", "", none},
        {"thedava__windows_backslash_paths_not_uri.xspf", 12, "", "", none},
        {"totem__amazonmp3_extension_meta_nested_xml.xspf", 2, "Dr Funkenstein (Original Mix)",
         "Deadmau5", 433000},
        {"totem__lastfm_radio_new_extension.xspf", 1, "Yellow", "Scarred Sun", 194000},
        {"totem__lastfm_radio_old_prefixed_ns_no_default_ns.xspf", 1, "Kondratiev Winter",
         "Mezzanine Stairs", 209000},
        {"totem__svt_cdata_titles_nonascii.xspf", 19, "", "", 73000},
        {"totem__xml_base_nested.xspf", 1, "", "", none},
        {"wild__ccmixter_rfc822_date_meta_license.xspf", 1, "Baltimore Dreaming (FF remix)", "FFGreen",
         2976018},
        {"wild__seeqpod_extra_root_attributes_extension.xspf", 1, "One", "U2", none},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        std::ifstream in(fs::path(dir) / "xspf" / r.file, std::ios::binary);
        ASSERT_TRUE(in) << "missing sample";
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        xspf_entries e = read_xspf_entries(text);
        // The sizes are asserted before any element 0 is read; files with no entries stop at the
        // continue below.
        ASSERT_EQ(e.size(), r.entries);
        ASSERT_EQ(e.creators.size(), r.entries);
        ASSERT_EQ(e.durations.size(), r.entries);
        if (r.entries == 0) continue;
        EXPECT_EQ(e.titles[0], r.title);
        EXPECT_EQ(e.creators[0], r.creator);
        EXPECT_EQ(e.durations[0], r.duration);
    }
    // Every other sample, the test suite's included, is read without a crash.
    size_t files = 0;
    for (const auto& f : fs::recursive_directory_iterator(fs::path(dir) / "xspf")) {
        if (!f.is_regular_file()) continue;
        std::ifstream in(f.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        xspf_entries e = read_xspf_entries(text);
        EXPECT_EQ(e.titles.size(), e.durations.size()) << f.path();
        ++files;
    }
    // The walk must meet more files than the table lists, or it has proved nothing about the
    // others.
    EXPECT_GT(files, std::size(rows));
}

// Gives the load tests a folder of their own, with a name different from that of the export tests,
// so both can run in one process.
class XspfLoadJob : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("mxd-xspf-load-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& text) {
        std::string path = (dir_ / name).string();
        // Binary mode keeps the bytes as given, and the temporary stream is closed before the path
        // is returned, so a job can open the file at once.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    fs::path dir_;
};

TEST_F(XspfLoadJob, RoundTripGivesTheSameTracksInOrder) {
    test::test_host host;
    std::vector<metadb_handle_ptr> tracks;
    tracks.push_back(host.add_track({"file:///m/a.flac", 9600000, 240.0,
                                     {{"title", "Jóga"}, {"artist", "Björk"}, {"album", "Homogenic"},
                                      {"tracknumber", "3"}}}));
    // Same song, other album and length: the five fields tell the copies apart.
    tracks.push_back(host.add_track({"file:///m/b.mp3", 3000000, 241.5,
                                     {{"title", "Jóga"}, {"artist", "Björk"}, {"album", "Live"},
                                      {"tracknumber", "1"}}}));
    tracks.push_back(host.add_track({"file:///m/c.mp3", 100, 10.25, {{"title", "No Album"}, {"artist", "X"}}}));
    // Four entries from three tracks: b, c, a, b. The lengths go through the file as 241500,
    // 10250, 240000 and 241500 ms, which must equal the index values for the match. Track c has
    // neither album nor track number, so absent fields have to match absent fields.
    metadb_handle_list order = {tracks[1], tracks[2], tracks[0], tracks[1]};
    host.playlists().push_back({"source", order, {true, true, true, true}});
    host.active_playlist = 0;
    std::string path = (dir_ / "Saved.Mix.xspf").string();
    export_xspf(path);
    ASSERT_TRUE(fs::exists(path));

    // export_xspf must have run first, as the job reads the file back. No playlist is called
    // "Saved.Mix" yet, so the job adds one behind "source" and makes it active.
    start_generation_job(service_new<LoadXSPFPlaylist>(path));
    ASSERT_EQ(host.jobs().size(), 1u);
    EXPECT_EQ(host.jobs()[0].outcome, job_outcome::done) << host.jobs()[0].error;
    ASSERT_EQ(host.playlists().size(), 2u);
    EXPECT_EQ(host.playlists()[1].name, "Saved.Mix");
    EXPECT_EQ(host.active_playlist, 1u);
    EXPECT_EQ(host.playlists()[1].items, order);  // repeats kept, same order
    EXPECT_EQ(host.job_items(), (std::vector<std::string>{"Querying Local Database...",
                                                          "Loading XSPF Playlist...",
                                                          "Matching Tracks..."}));
}

TEST_F(XspfLoadJob, UnreadableAndOversizedFilesEndTheJobWithoutTouchingPlaylists) {
    test::test_host host;
    // Has the name that big.xspf would give, so a load that went through would hit this playlist.
    host.playlists().push_back({"big", {}, {}});
    std::string big = (dir_ / "big.xspf").string();
    { std::ofstream(big) << "<playlist/>"; }
    // One byte above the limit checks the edge itself. Growing the file this way spares writing
    // out the content, and its start still reads as a playlist.
    fs::resize_file(big, xspf_size_limit + 1);
    start_generation_job(service_new<LoadXSPFPlaylist>(big));
    start_generation_job(service_new<LoadXSPFPlaylist>((dir_ / "missing.xspf").string()));
    auto jobs = host.jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].outcome, job_outcome::failed);
    EXPECT_EQ(jobs[0].error, "Unsupported format or corrupted file");
    EXPECT_EQ(jobs[1].outcome, job_outcome::failed);
    EXPECT_EQ(jobs[1].error.rfind("cannot open '" + (dir_ / "missing.xspf").string() + "': ", 0), 0u)
        << jobs[1].error;
    // A failed job ends without on_done, so the playlists stay as they were.
    EXPECT_FALSE(jobs[0].on_done_called || jobs[1].on_done_called);
    EXPECT_EQ(host.playlists().size(), 1u);
}

TEST_F(XspfLoadJob, FileWithoutTracksStillMakesItsPlaylist) {
    test::test_host host;
    // With a track in the library, the empty result comes from the file and not from an empty
    // library.
    host.add_track({"file:///m/a.flac", 1, 1, {{"title", "T"}, {"artist", "A"}}});
    // The text is no playlist, but no playlist "Empty" exists that it could wipe, so an empty one
    // is made; the next test has the opposite case.
    start_generation_job(service_new<LoadXSPFPlaylist>(write("Empty.xspf", "<html>nope</html>")));
    ASSERT_EQ(host.playlists().size(), 1u);
    EXPECT_EQ(host.playlists()[0].name, "Empty");
    EXPECT_TRUE(host.playlists()[0].items.empty());
}

// Only a file that is a playlist replaces the playlist of its name; one that is no playlist at
// all leaves it as it was.
TEST_F(XspfLoadJob, OnlyAPlaylistFileReplacesTheExistingPlaylist) {
    test::test_host host;
    auto old = host.add_track({"file:///m/a.flac", 1, 1, {{"title", "T"}, {"artist", "A"}}});
    // kept means the old track is still there afterwards. A playlist root is enough to count as a
    // playlist, so the last row, which has no track list, empties "Mix" too.
    struct row {
        const char* text;
        bool kept;
    } rows[] = {
        {"not xml at all", true},
        {"<html>nope</html>", true},
        {"", true},
        {"<playlist><trackList/></playlist>", false},
        {"<playlist><title>no list</title></playlist>", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        // Put back for every row, since a replacing row leaves it empty. The host's job list keeps
        // growing instead, hence back() for the job just started.
        host.playlists() = {{"Mix", {old}, {true}}};
        start_generation_job(service_new<LoadXSPFPlaylist>(write("Mix.xspf", r.text)));
        EXPECT_EQ(host.playlists()[0].items.empty(), !r.kept);
        // The two go together: a replaced playlist comes with on_done, a kept one with a job that
        // ended before it.
        EXPECT_EQ(host.jobs().back().on_done_called, !r.kept);
        if (r.kept) {
            EXPECT_EQ(host.jobs().back().error,
                      "no XSPF playlist in the file; the playlist 'Mix' is left as it was");
        }
    }
}

}  // namespace
}  // namespace mxd
