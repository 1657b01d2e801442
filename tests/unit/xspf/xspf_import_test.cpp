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
    const row rows[] = {{"C:\\Music\\Party.Mix.xspf", "Party.Mix"},
                        {"C:\\Music\\list", "list"},
                        {"/home/a/Road Trip.xspf", "Road Trip"},
                        {"archive|inner.xspf", "inner"},
                        {"plain.xspf", "plain"}};
    for (const auto& r : rows) EXPECT_EQ(playlist_name_of_path(r.path), r.name) << r.path;
}

TEST(XspfImport, SharedSamplesLoadWithoutCrash) {
    std::string dir = testdata_dir();
    if (dir.empty()) GTEST_SKIP() << "shared test data not found (set MIXDRIFT_TESTDATA)";
    size_t files = 0, with_entries = 0;
    for (const auto& f : fs::recursive_directory_iterator(fs::path(dir) / "xspf")) {
        if (!f.is_regular_file()) continue;
        std::ifstream in(f.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        xspf_entries e = read_xspf_entries(text);
        ++files;
        if (e.size() > 0) ++with_entries;
        for (size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e.titles.size(), e.durations.size());
    }
    EXPECT_GT(files, 20u);
    EXPECT_GT(with_entries, 10u);
}

class XspfLoadJob : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("mxd-xspf-load-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& text) {
        std::string path = (dir_ / name).string();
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
    metadb_handle_list order = {tracks[1], tracks[2], tracks[0], tracks[1]};
    host.playlists().push_back({"source", order, {true, true, true, true}});
    host.active_playlist = 0;
    std::string path = (dir_ / "Saved.Mix.xspf").string();
    export_xspf(path);
    ASSERT_TRUE(fs::exists(path));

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
    host.playlists().push_back({"big", {}, {}});
    std::string big = (dir_ / "big.xspf").string();
    { std::ofstream(big) << "<playlist/>"; }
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
    EXPECT_FALSE(jobs[0].on_done_called || jobs[1].on_done_called);
    EXPECT_EQ(host.playlists().size(), 1u);
}

TEST_F(XspfLoadJob, FileWithoutTracksStillMakesItsPlaylist) {
    test::test_host host;
    host.add_track({"file:///m/a.flac", 1, 1, {{"title", "T"}, {"artist", "A"}}});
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
        host.playlists() = {{"Mix", {old}, {true}}};
        start_generation_job(service_new<LoadXSPFPlaylist>(write("Mix.xspf", r.text)));
        EXPECT_EQ(host.playlists()[0].items.empty(), !r.kept);
        EXPECT_EQ(host.jobs().back().on_done_called, !r.kept);
        if (r.kept) {
            EXPECT_EQ(host.jobs().back().error,
                      "no XSPF playlist in the file; the playlist 'Mix' is left as it was");
        }
    }
}

}  // namespace
}  // namespace mxd
