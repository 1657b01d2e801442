/*
 * Tests the playlist manager service, the commands built on it and the M3U8 text made from track
 * handles. The fixture imports three tracks into a profile, reopens the host, and then takes the
 * manager and the track handles from it. Tests address playlists by zero-based index and pass
 * items as handles, while the command tests compare exact printed text and exit codes. Reopening
 * the host a second time shows what was really stored.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/commands/command.h"
#include "host/services/library/manifest_import.h"
#include "host/services/playlists/m3u8_writer.h"
#include "host/common/library/track_handle.h"
#include "host/sqlite/statement.h"
#include "sdk/services/playlist_manager.h"
#include "sdk/string_sink.h"
#include "support/profile_host.h"

namespace host {
extern const command_spec playlists_command;
extern const command_spec playlist_command;
}  // namespace host

namespace {

using mxd::test::read_file;

class Playlists : public ::testing::Test {
protected:
    void SetUp() override {
        auto p = host_.folder() / "tracks.tsv";
        // The lengths lie on either side of a half second so that the export has to round one down
        // and one up, and the third track has no tags so that its title must come from the file
        // name.
        mxd::test::write_file(p,
                              "path\tsize\tlength\tartist\ttitle\n"
                              "/m/1.flac\t1\t240.4\tABBA\tWaterloo\n"
                              "/m/2.mp3\t1\t59.6\tBjörk\tJóga\n"
                              "/m/3 no tags.ogg\t1\t1\t\t\n");
        host::import_manifest(host_.prof(), p);
        // The import goes straight into the profile, so the host is reopened before the service
        // and the handles are taken from it.
        host_.reopen();
        pm_ = service_ptr_t<playlist_manager>::attach(static_cast<playlist_manager*>(
            host_.ctx().services.find_service(playlist_manager::class_guid)));
        // A fatal failure here makes gtest skip the test body, so the tests can use pm_ without
        // checking it.
        ASSERT_TRUE(pm_);
        for (const char* path : {"/m/1.flac", "/m/2.mp3", "/m/3 no tags.ogg"})
            tracks_.push_back(host_.library().find_by_path(path));
    }
    // The default position appends: on an empty manager the first call returns 0 and the next
    // returns 1.
    size_t create(const std::string& name, size_t at = pfc_infinite) {
        return pm_->create_playlist(name.data(), name.size(), at);
    }
    size_t find(const std::string& name) { return pm_->find_playlist(name.data(), name.size()); }
    std::string name(size_t i) {
        std::string out;
        string_sink_std sink(out);
        EXPECT_TRUE(pm_->playlist_get_name(i, sink));
        return out;
    }
    bool add(size_t list, const metadb_handle_list& items, bool selected = true) {
        // These are borrowed pointers; the handles in items keep the tracks alive for the length
        // of the call.
        std::vector<metadb_handle*> raw;
        for (const auto& h : items) raw.push_back(h.get());
        return pm_->playlist_add_items(list, raw.data(), raw.size(), selected);
    }
    metadb_handle_list items(size_t list) {
        metadb_handle_list out;
        handle_sink_list sink(out);
        pm_->playlist_get_all_items(list, sink);
        return out;
    }
    // Runs a command; returns its exit code with what it printed.
    std::pair<int, std::string> run(const host::command_spec& cmd,
                                    const std::vector<std::string>& args) {
        // Both captures must start before the command and be collected after it. Standard error is
        // joined behind standard output, so comparing the result with the expected output alone
        // also proves that no error text was printed.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int code = cmd.run(host_.ctx(), args);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        return {code, out + err};
    }

    // Declared before the service pointer and the handles, so it is destroyed after them and they
    // are released while the host still exists.
    mxd::test::profile_host host_;
    service_ptr_t<playlist_manager> pm_;
    metadb_handle_list tracks_;
};

TEST_F(Playlists, OrderActiveAndItemsPersist) {
    EXPECT_EQ(pm_->get_active_playlist(), pfc_infinite);
    EXPECT_EQ(create("Second"), 0u);
    EXPECT_EQ(create("Fourth"), 1u);
    ASSERT_TRUE(pm_->set_active_playlist(1));
    // "Fourth" is active at index 1. Inserting "First" at 0 moves it to 2, and inserting "Third"
    // at 2 moves it to 3.
    EXPECT_EQ(create("First", 0), 0u);
    EXPECT_EQ(create("Third", 2), 2u);
    EXPECT_EQ(pm_->get_active_playlist(), 3u) << "the active one moved with the inserts";
    EXPECT_TRUE(add(3, {tracks_[1], tracks_[0]}, true));
    // The same track is added a second time, unselected: a playlist may hold duplicates, and the
    // selection belongs to the entry, not to the track.
    EXPECT_TRUE(add(3, {tracks_[1]}, false));
    EXPECT_FALSE(pm_->set_active_playlist(9));
    EXPECT_FALSE(pm_->remove_playlist(9));
    // Removing "Third" at index 2 moves the active playlist from 3 back to 2, which is the index
    // expected after the reopen.
    EXPECT_TRUE(pm_->remove_playlist(2));

    host_.reopen();
    pm_ = service_ptr_t<playlist_manager>::attach(static_cast<playlist_manager*>(
        host_.ctx().services.find_service(playlist_manager::class_guid)));
    ASSERT_EQ(pm_->get_playlist_count(), 3u);
    EXPECT_EQ(name(0), "First");
    EXPECT_EQ(name(1), "Second");
    EXPECT_EQ(name(2), "Fourth");
    EXPECT_EQ(pm_->get_active_playlist(), 2u);
    auto loaded = items(2);
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0], host_.library().find_by_path("/m/2.mp3")) << "the library's handles";
    EXPECT_EQ(loaded[1], host_.library().find_by_path("/m/1.flac"));
    EXPECT_TRUE(pm_->playlist_is_item_selected(2, 1));
    EXPECT_FALSE(pm_->playlist_is_item_selected(2, 2));
    EXPECT_TRUE(pm_->playlist_clear(2));
    EXPECT_EQ(pm_->playlist_get_item_count(2), 0u);
}

TEST_F(Playlists, FindIgnoresLetterCase) {
    create("lfm: 'alice' Top Tracks");
    create("Björk");
    create("STRASSE");
    EXPECT_EQ(find("LFM: 'ALICE' top tracks"), 0u);
    EXPECT_EQ(find("BJÖRK"), 1u);
    // This match needs full case folding, where ß becomes "ss"; lowercasing both names would leave
    // them different.
    EXPECT_EQ(find("straße"), 2u);
    EXPECT_EQ(find("lfm: 'alice' Top"), pfc_infinite);
    EXPECT_EQ(name(0), "lfm: 'alice' Top Tracks") << "the stored name keeps its case";
}

// A change that fails halfway leaves the playlist as it was, in memory and in the profile.
TEST_F(Playlists, FailedAddChangesNothing) {
    size_t list = create("Mix");
    ASSERT_TRUE(add(list, {tracks_[0]}));
    // The playlist already has an item at position 0, so the new ones go to 1, 2 and 3, and the
    // failure comes after one of them was inserted. ABORT undoes just the failing statement, so
    // the earlier insert has to be rolled back by the caller. A TEMP trigger belongs to this
    // connection and is not stored in the profile.
    host_.prof().db().exec(
        "CREATE TEMP TRIGGER fail_third AFTER INSERT ON playlist_items WHEN NEW.position = 2 "
        "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(add(list, {tracks_[1], tracks_[2], tracks_[0]}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("disk trouble"), std::string::npos);
    EXPECT_EQ(items(list), metadb_handle_list{tracks_[0]});
    // The trigger has to go before the last add of this test, which fills position 2.
    host_.prof().db().exec("DROP TRIGGER fail_third");
    auto stored = host_.prof().db().prepare("SELECT count(*) FROM playlist_items");
    ASSERT_TRUE(stored.step());
    EXPECT_EQ(stored.column_int(0), 1);

    // A handle that is no track of the library: refused before anything is written.
    // It even claims the id of a real track.
    auto id = host_.library().id_of(tracks_[0].get());
    ASSERT_TRUE(id);
    auto store = host::track_columns::make();
    store->add_track(1, 0, 0);
    // Id and path both match a real track, so neither is enough to accept a handle. A valid handle
    // stands before it in the batch to show that the batch is refused as a whole.
    auto stranger = host::track_handle::make(std::make_shared<std::recursive_mutex>(), *id,
                                             "/m/1.flac", store, 0);
    EXPECT_FALSE(add(list, {tracks_[1], stranger}));
    EXPECT_EQ(items(list), metadb_handle_list{tracks_[0]});
    EXPECT_TRUE(add(list, {tracks_[1], tracks_[2]}));
    EXPECT_EQ(pm_->playlist_get_item_count(list), 3u);
}

TEST_F(Playlists, Commands) {
    create("Road");
    size_t mix = create("Mix");
    ASSERT_TRUE(add(mix, {tracks_[0], tracks_[1]}, true));
    ASSERT_TRUE(add(mix, {tracks_[2]}, false));

    EXPECT_EQ(run(host::playlist_command, {"activate", "mix"}).first, host::exit_ok);
    // Printed numbers start at 1, so "Mix" at index 1 is shown as 2; the star in the fourth column
    // marks the active playlist.
    EXPECT_EQ(run(host::playlists_command, {}),
              (std::pair<int, std::string>{0, "1\tRoad\t0\t\t\t\n2\tMix\t3\t*\t\t\n"}));
    EXPECT_EQ(run(host::playlist_command, {"show", "MIX"}),
              (std::pair<int, std::string>{0,
                                           "1\tABBA\tWaterloo\t/m/1.flac\t*\n"
                                           "2\tBjörk\tJóga\t/m/2.mp3\t*\n"
                                           "3\t\t\t/m/3 no tags.ogg\t\n"}));

    auto file = host_.folder() / "mix.m3u8";
    // The export must replace a file that already exists, not append to it or refuse.
    mxd::test::write_file(file, "old contents");
    EXPECT_EQ(run(host::playlist_command, {"export", "Mix", file.string()}).first, host::exit_ok);
    EXPECT_EQ(read_file(file),
              "#EXTM3U\n"
              "#EXTINF:240,ABBA - Waterloo\n/m/1.flac\n"
              "#EXTINF:60,Björk - Jóga\n/m/2.mp3\n"
              "#EXTINF:1,3 no tags\n/m/3 no tags.ogg\n");
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(host_.folder().path()))
        ++files;
    EXPECT_EQ(files, 3u) << "profile, manifest and the export: no temporary file left";

    auto [code, text] = run(host::playlist_command, {"show", "Nothing"});
    EXPECT_EQ(code, host::exit_failure);
    EXPECT_NE(text.find("no playlist is named 'Nothing'"), std::string::npos) << text;
    EXPECT_EQ(run(host::playlist_command, {"export", "Mix", "/no/such/dir/x.m3u8"}).first,
              host::exit_failure);
    EXPECT_EQ(run(host::playlist_command, {"rename", "Mix"}).first, host::exit_usage);

    // "Mix" was the active playlist; after its removal no star passes on to "Road".
    EXPECT_EQ(run(host::playlist_command, {"delete", "mix"}).first, host::exit_ok);
    EXPECT_EQ(run(host::playlists_command, {}),
              (std::pair<int, std::string>{0, "1\tRoad\t0\t\t\t\n"}));
}

}  // namespace

// A tag is the display text of its entry only: no line break, control or malformed UTF-8 of it
// reaches the file, and the path line stays as it is.
TEST(M3u8Text, HostileTagsStayOnOneValidLine) {
    auto lock = std::make_shared<std::recursive_mutex>();
    auto store = host::track_columns::make();
    store->add_track(1, 0, 61);
    store->add("artist", "Evil\x1b[1;5mArtist\xC2\x9B");
    // Each control character becomes one space, including the two-byte U+009B, which is why two
    // spaces precede the dash. Each malformed byte becomes U+FFFD: 0xC3 opens a two-byte sequence
    // that "(" cannot continue, so the lead byte alone is replaced and "(" is kept.
    store->add("title", "Two\nLines\r\xFF\xC3(\x7F\u00E9");
    auto h = host::track_handle::make(lock, 1, "/m/a.flac", store, 0);
    auto playlist = host::m3u8_text(metadb_handle_list{h}, *lock);
    EXPECT_EQ(playlist.text,
              "#EXTM3U\n"
              "#EXTINF:61,Evil [1;5mArtist  - Two Lines \xEF\xBF\xBD\xEF\xBF\xBD( \u00E9\n"
              "/m/a.flac\n");
    EXPECT_TRUE(playlist.left_out.empty());
}
