// Playlist entries found by their location: entries with neither title nor creator always, others
// only with near matches on and when their fields find nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "jobs/start_generation_job.h"
#include "settings.h"
#include "support/test_host.h"
#include "xspf/xspf_import.h"
#include "xspf/xspf_locations.h"

namespace mxd {
namespace {

namespace fs = std::filesystem;

// A null file in a row means the location must be refused. The rows fix these rules: the scheme's
// case does not matter, an empty host and localhost both mean this machine, surrounding white
// space is dropped, and the slash before a drive letter goes. Any other host, another scheme or a
// relative path gives nothing.
TEST(XspfLocations, FileOfALocation) {
    struct row {
        const char* location;
        const char* file;  // nullptr: none
    };
    const row rows[] = {
        {"file:///tmp/Daft%20Punk/One%20More%20Time.mp3", "/tmp/Daft Punk/One More Time.mp3"},
        {"FILE://localhost/music/a%2fb.flac", "/music/a/b.flac"},
        {"\n  file:///music/x.mp3\n", "/music/x.mp3"},
        {"file:///C:/Music/B%C3%A9b%C3%A9.mp3", "C:/Music/Bébé.mp3"},
        {"/music/100%.mp3", "/music/100%.mp3"},  // a path is not decoded
        {"C:\\Music\\x.mp3", "C:/Music/x.mp3"},
        {"file://server/share/x.mp3", nullptr},
        {"http://example.com/x.mp3", nullptr},
        {"music/x.mp3", nullptr},
        {"file://", nullptr},
        {"", nullptr},
    };
    for (const row& r : rows) {
        auto file = location_file(r.location);
        // value_or turns a missing result into a readable mismatch instead of dereferencing an
        // empty optional. In the other branch *file is evaluated only when the expectation fails,
        // which is just when it holds a value.
        if (r.file)
            EXPECT_EQ(file.value_or("(none)"), r.file) << r.location;
        else
            EXPECT_FALSE(file) << r.location << " gave " << *file;
    }
}

class XspfLocationJob : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side from overwriting each other's
        // list.xspf.
        dir_ = fs::temp_directory_path() / ("mxd-xspf-locations-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        // No fields at all: a lookup by empty title and artist could hit this track, which the
        // tests rule out.
        untagged_ = host_.add_track({"file:///m/untagged.mp3", 1000, 10, {}});
        one_ = host_.add_track(
            {"file:///m/Daft Punk/One More Time.mp3", 1000, 320, {{"title", "One More Time"}}});
        tagged_ = host_.add_track(
            {"file:///m/ace.mp3", 1000, 200, {{"title", "Ace of Spades"}, {"artist", "Motörhead"}}});
    }
    // The settings are globals that outlive the fixture, so they are switched off here even after
    // a failed expectation.
    void TearDown() override {
        fs::remove_all(dir_);
        cfg_tolerant_matching = false;
        cfg_output_unmatched = false;
    }
    // Loads a playlist of the given <track> bodies; the playlist's items.
    metadb_handle_list load(const std::vector<std::string>& tracks) {
        std::string text = "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList>";
        for (const auto& t : tracks) text += "<track>" + t + "</track>";
        text += "</trackList></playlist>";
        std::string path = (dir_ / "list.xspf").string();
        // The temporary stream is flushed and closed at the end of this statement, so the job
        // below reads a complete file.
        std::ofstream(path, std::ios::binary) << text;
        // Without this, a second load in one test could read the first one's playlist at index 0.
        host_.playlists().clear();
        start_generation_job(service_new<LoadXSPFPlaylist>(path));
        return host_.playlists().empty() ? metadb_handle_list{} : host_.playlists()[0].items;
    }

    test::test_host host_;
    fs::path dir_;
    metadb_handle_ptr untagged_, one_, tagged_;
};

TEST_F(XspfLocationJob, EntriesWithoutTitleAndCreatorAreFoundByPath) {
    cfg_output_unmatched = true;
    const metadb_handle_list got = load({
        "<location>file:///m/Daft%20Punk/One%20More%20Time.mp3</location><duration>1</duration>",
        "<location>file:///m/nowhere.mp3</location>",
        "<location>/m/ace.mp3</location>",
        "<album>An album</album>",  // no location at all
    });
    EXPECT_EQ(got, (metadb_handle_list{one_, tagged_}));  // never the untagged track
    // One line per entry not found, in playlist order; the entry with only an album is reported
    // with an empty location.
    EXPECT_EQ(host_.console_lines(),
              (std::vector<std::string>{"foo_mixdrift: unmatched location: 'file:///m/nowhere.mp3'",
                                        "foo_mixdrift: unmatched location: ''"}));
}

TEST_F(XspfLocationJob, EntriesWithFieldsTryTheirLocationOnlyWithNearMatches) {
    // In turn: fields that match nothing with a good location, a creator that matches only nearly
    // with a dead location, and exact fields whose location names a different track.
    const std::vector<std::string> tracks = {
        "<title>Wrong Title</title><creator>X</creator><location>file:///m/ace.mp3</location>",
        "<title>Ace of Spades</title><creator>Motorhead</creator>"
        "<location>file:///m/nowhere.mp3</location>",
        "<title>Ace of Spades</title><creator>Motörhead</creator>"
        "<location>file:///m/untagged.mp3</location>",
    };
    // With near matches off only the third entry is found: the first one's location is not tried,
    // and Motorhead does not equal Motörhead.
    EXPECT_EQ(load(tracks), (metadb_handle_list{tagged_}));
    cfg_tolerant_matching = true;
    cfg_output_unmatched = true;
    host_.clear_console();
    // The third entry still gives the tagged track, not the untagged one its location names, so
    // fields come before the location. Repeated tracks are kept.
    EXPECT_EQ(load(tracks), (metadb_handle_list{tagged_, tagged_, tagged_}));
    EXPECT_TRUE(host_.console_lines().empty());
    // When fields and location both fail, the message names the fields and not the location.
    EXPECT_EQ(load({"<title>Wrong</title><creator>X</creator><location>/m/no.mp3</location>"}),
              metadb_handle_list{});
    EXPECT_EQ(host_.console_lines(),
              std::vector<std::string>{"foo_mixdrift: unmatched: 'X' - '' - 'Wrong'"});
}

}  // namespace
}  // namespace mxd
