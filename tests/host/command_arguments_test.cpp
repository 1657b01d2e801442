// What the run and context commands make of their words: --select words resolved against a real
// profile's library and playlists, menu paths with escaped names, suggestions for a wrong path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/common/menus/menu_tree.h"
#include "host/commands/nearest_paths.h"
#include "host/commands/track_selection.h"
#include "host/services/library/manifest_import.h"
#include "support/profile_host.h"

namespace {

using host::selection_word;

class Selection : public ::testing::Test {
protected:
    void SetUp() override {
        auto p = host_.folder() / "tracks.tsv";
        mxd::test::write_file(p,
                              "path\tsize\tlength\tartist\ttitle\n"
                              "/m/1.flac\t1\t240\tAC/DC\tBack in Black - Live\n"
                              "/m/2.flac\t1\t240\tBjörk\tJóga\n"
                              "/m/3.flac\t1\t240\tbjörk\tjóga\n"
                              "/m/Nirvana - Lithium\t1\t240\t\t\n");
        host::import_manifest(host_.prof(), p);
        host_.reopen();
        size_t list = host_.playlists().create("Mix: Side A", host::playlist_store::none);
        std::vector<metadb_handle*> items = {lib().find_by_path("/m/2.flac").get(),
                                             lib().find_by_path("/m/1.flac").get()};
        host_.playlists().add_items(list, items, false);
    }
    host::media_library& lib() { return host_.library(); }

    // The path of the track the word names, or "error: ..." .
    std::string resolve(const std::string& word) {
        std::string error;
        auto parsed = host::parse_selection_word(word, error);
        if (!parsed) return "error: " + error;
        auto h = host::resolve_selection_word(*parsed, lib(), &host_.playlists(), error);
        if (!h) return "error: " + error;
        std::string location = h->get_location();
        return location.rfind("file://", 0) == 0 ? location.substr(7) : location;
    }

    mxd::test::profile_host host_;
};

TEST_F(Selection, WordsNameLibraryTracks) {
    struct word_case {
        const char* word;
        const char* track;  // path, or the start of the error
    };
    const word_case cases[] = {
        {"/m/2.flac", "/m/2.flac"},
        {"file:///m/2.flac", "/m/2.flac"},
        // Split at the first " - ", letter case ignored, the first such track.
        {"ac/dc - BACK IN BLACK - live", "/m/1.flac"},
        {"BJÖRK - jÓGA", "/m/2.flac"},
        // A file named like "artist - title" is found by its path first.
        {"/m/Nirvana - Lithium", "/m/Nirvana - Lithium"},
        {"playlist:Mix: Side A:1", "/m/2.flac"},
        {"playlist:mix: side a:2", "/m/1.flac"},
        {"playlist:Mix: Side A:3", "error: playlist 'Mix: Side A' has 2 tracks, not 3"},
        {"playlist:Mix: Side A:0", "error: 'playlist:Mix: Side A:0' is not of the form"},
        {"playlist:Mix", "error: 'playlist:Mix' is not of the form"},
        {"playlist:Nothing:1", "error: no playlist is named 'Nothing'"},
        {"AC/DC - Highway to Hell", "error: no library track matches 'AC/DC - Highway to Hell'"},
        {"/m/none.flac", "error: no library track matches '/m/none.flac'"},
    };
    for (const word_case& c : cases) {
        std::string got = resolve(c.word);
        EXPECT_EQ(got.substr(0, std::string(c.track).size()), c.track) << c.word << " -> " << got;
    }
}

TEST_F(Selection, RelativePathsAreFromTheWorkingFolder) {
    auto old = std::filesystem::current_path();
    std::filesystem::current_path("/");
    EXPECT_EQ(resolve("m/2.flac"), "/m/2.flac");
    EXPECT_EQ(resolve("./m/../m/1.flac"), "/m/1.flac");
    std::filesystem::current_path(old);
}

TEST(MenuPaths, EveryNameComesBackWhole) {
    for (std::string name : {"AC/DC", "a\\", "back\\slash/and\\/both", "plain", ""}) {
        auto parts = host::split_menu_path("Top/" + host::escape_menu_name(name) + "/end");
        ASSERT_EQ(parts.size(), 3u) << name;
        EXPECT_EQ(parts[1], name);
    }
}

TEST(NearestPaths, SuggestionsForAPathThatNamesNoCommand) {
    const std::vector<std::string> paths = {
        "Last.fm Top Tracks/alice/Overall",      "Last.fm Top Tracks/alice/Over Last Week",
        "Last.fm Top Tracks/Top Tags/rock",      "Last.fm Loved Tracks/alice",
        "Last.fm Loved Tracks/Custom Users",     "Last.fm Recent Tracks/alice",
        "Save To XSPF Playlist...",
    };
    // A popup: the commands under it.
    EXPECT_EQ(host::nearest_paths(paths, "Last.fm Top Tracks/alice", 10),
              (std::vector<std::string>{"Last.fm Top Tracks/alice/Overall",
                                        "Last.fm Top Tracks/alice/Over Last Week"}));
    // A typo in the last name: its siblings, the closest first.
    EXPECT_EQ(host::nearest_paths(paths, "Last.fm Top Tracks/alice/Over Last Weak", 1),
              std::vector<std::string>{"Last.fm Top Tracks/alice/Over Last Week"});
    // A typo in the first name: the entries of the closest popup first.
    auto near = host::nearest_paths(paths, "Last.fm Loved Trax", 2);
    EXPECT_EQ(near, (std::vector<std::string>{"Last.fm Loved Tracks/alice",
                                              "Last.fm Loved Tracks/Custom Users"}));
    EXPECT_EQ(host::nearest_paths(paths, "anything", 3).size(), 3u);
    EXPECT_EQ(host::edit_distance("kitten", "sitting"), 3u);
    EXPECT_EQ(host::edit_distance("", "abc"), 3u);
}

}  // namespace
