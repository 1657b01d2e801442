/*
 * Checks the in-memory library from each side it is used: through the service registry, by the
 * host's own lookups, through the library command, and in the column store that holds the tags.
 * The fixture imports four tracks and reopens the profile, so the handles under test come from the
 * database. Much of it turns on identity: a track keeps one handle object across calls and
 * reloads, while a deleted or moved track leaves its old handle readable with the old data. In the
 * store, values go to the row added last, so add_track comes before its add calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/services/library/manifest_import.h"
#include "host/services/library/media_library.h"
#include "host/common/library/track_columns.h"
#include "host/common/library/track_handle.h"
#include "host/services/library/track_store.h"
#include "sdk/file_info_impl.h"
#include "sdk/services/metadb.h"
#include "host/commands/command.h"
#include "support/profile_host.h"

namespace host {
// The extern is needed: a const object at namespace scope is otherwise private to its source file,
// and the declaration would not refer to the shared one.
extern const command_spec library_command;
}

namespace {

// The library as the module reaches it: through the service registry.
class LibraryServices : public ::testing::Test {
protected:
    void SetUp() override {
        // The rows serve several tests. They are not in path order, ABBA and Waterloo appear twice
        // in different case, one artist and its title both contain " - ", and Björk and Jóga have
        // letters outside ASCII. Three rows have no album.
        auto p = host_.folder() / "tracks.tsv";
        mxd::test::write_file(p,
                              "path\tsize\tlength\tartist\ttitle\talbum\n"
                              "/m/b.flac\t9600000\t240.5\tABBA\tWaterloo\tArrival\n"
                              "/m/a.mp3\t100\t10\tThe A - Team\tTheme - Live\t\n"
                              "/m/c.mp3\t100\t3599\tBjörk\tJóga\t\n"
                              "/m/d.mp3\t100\t1\tabba\tWATERLOO\t\n");
        host::import_manifest(host_.prof(), p);
        host_.reopen();  // as at start-up: everything from the database
    }
    template <class T>
    service_ptr_t<T> service() {
        // The cast is not checked, so T must be the interface that is registered under its
        // class_guid.
        return service_ptr_t<T>::attach(
            static_cast<T*>(host_.ctx().services.find_service(T::class_guid)));
    }
    // The service hands the items to the sink, which gathers them in `out`; the list must
    // therefore exist before the sink and outlive it.
    metadb_handle_list all_items() {
        metadb_handle_list out;
        handle_sink_list sink(out);
        service<library_manager>()->get_all_items(sink);
        return out;
    }
    mxd::test::profile_host host_;
};

TEST_F(LibraryServices, OneHandlePerTrackWithItsFacts) {
    auto first = all_items(), second = all_items();
    // The list follows the import, not the path: first[0] below is b.flac, the first row of the
    // file, although a.mp3 sorts before it.
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first, second) << "the same object for the same track, every time";
    auto db = service<metadb>();
    ASSERT_TRUE(db);
    // The pointer from get_info_locked is used only between lock and unlock. After the unlock the
    // test takes a copy with get_info instead.
    db->database_lock();
    const file_info* info = first[0]->get_info_locked();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->meta_get("TITLE", 0), "Waterloo");
    EXPECT_STREQ(first[0]->get_location(), "file:///m/b.flac");
    EXPECT_EQ(first[0]->get_filestats().m_size, 9600000u);  // callable under the lock
    db->database_unlock();
    EXPECT_DOUBLE_EQ(first[0]->get_length(), 240.5);
    file_info_impl copy;
    ASSERT_TRUE(first[0]->get_info(copy));
    EXPECT_STREQ(copy.meta_get("Album", 0), "Arrival");
    EXPECT_DOUBLE_EQ(copy.get_length(), 240.5);

    host_.library().reload(host_.prof().db());
    EXPECT_EQ(all_items(), first) << "a reload keeps the objects of tracks still there";
}

// After a reload a kept track reads its new information through the same object; the handle of
// a track that has gone (or moved to another path) keeps what it had for whoever still holds it.
TEST_F(LibraryServices, ReloadUpdatesKeptHandlesAndLeavesGoneOnesWhole) {
    auto& lib = host_.library();
    metadb_handle_ptr kept = lib.find_by_path("/m/b.flac");
    metadb_handle_ptr gone = lib.find_by_path("/m/a.mp3");
    metadb_handle_ptr moved = lib.find_by_path("/m/c.mp3");
    ASSERT_TRUE(kept && gone && moved);
    // Keeps the raw pointer from before the reload. It is compared by address later, so the gone
    // handle must still own the very same string and not just an equal one.
    const char* gone_location = gone->get_location();
    host_.prof().write([](host::sqlite::database& db) {
        db.exec("DELETE FROM tracks WHERE path = '/m/a.mp3'");
        db.exec("UPDATE tracks SET path = '/m/c2.mp3' WHERE path = '/m/c.mp3'");
        db.exec("UPDATE tracks SET length = 300 WHERE path = '/m/b.flac'");
        db.exec("UPDATE track_tags SET value = 'Mamma Mia' WHERE value = 'Waterloo'");
    });
    lib.reload(host_.prof().db());

    std::lock_guard lock(lib.mutex());
    // Four tracks less the deleted one; the moved track counts once, under its new path.
    EXPECT_EQ(lib.size(), 3u);
    EXPECT_EQ(lib.find_by_path("/m/b.flac"), kept);
    EXPECT_STREQ(kept->get_info_locked()->meta_get("title", 0), "Mamma Mia");
    EXPECT_DOUBLE_EQ(kept->get_length(), 300);
    EXPECT_FALSE(lib.is_gone(kept.get()));

    EXPECT_TRUE(lib.is_gone(gone.get()));
    EXPECT_FALSE(lib.id_of(gone.get()));
    EXPECT_EQ(gone->get_location(), gone_location);
    EXPECT_STREQ(gone_location, "file:///m/a.mp3");
    EXPECT_STREQ(gone->get_info_locked()->meta_get("artist", 0), "The A - Team");
    EXPECT_DOUBLE_EQ(gone->get_length(), 10);
    EXPECT_EQ(static_cast<const host::track_handle*>(gone.get())->columns().rows(), 1u)
        << "a held gone handle keeps its own row, not the whole old store";

    metadb_handle_ptr now = lib.find_by_path("/m/c2.mp3");
    ASSERT_TRUE(now);
    // The UPDATE changed nothing but the path of this row, and still the library makes a new
    // handle. Identity follows the path, so whoever holds the old handle does not see its location
    // change.
    EXPECT_NE(now, moved);
    EXPECT_TRUE(lib.is_gone(moved.get()));
    EXPECT_STREQ(moved->get_location(), "file:///m/c.mp3");
    EXPECT_STREQ(moved->get_info_locked()->meta_get("title", 0), "Jóga");
    EXPECT_STREQ(now->get_info_locked()->meta_get("title", 0), "Jóga");
    EXPECT_FALSE(lib.find_by_path("/m/a.mp3"));
}

TEST(TrackColumns, KeepsEachFieldsValuesTogetherInOrder) {
    auto store = host::track_columns::make();
    // This row and the one added last are neighbours of the row under test; they would show values
    // that spill over into another row.
    store->add_track(1, 0, 0);
    store->add("title", "Other track");
    const size_t row = store->add_track(2, 5, 61.5);
    // The values arrive mixed and in different case. They must come out as artist A, B, C, then
    // title T, T2, then album X: fields in the order of their first value, with the spelling first
    // used.
    store->add("artist", "A");
    store->add("title", "T");
    store->add("album", "X");
    store->add("Artist", "B");
    store->add("title", "T2");
    store->add("ARTIST", "C");
    const size_t last = store->add_track(3, 0, 0);
    store->add("genre", "Rock");
    // Called once all values are in, so the reads below also show that it leaves the contents as
    // they were.
    store->shrink();

    ASSERT_EQ(store->field_count(row), 3u);
    EXPECT_STREQ(store->field_name(row, 0), "artist");
    EXPECT_STREQ(store->field_name(row, 2), "album");
    EXPECT_EQ(store->find(row, "ARTIST"), 0u);
    ASSERT_EQ(store->value_count(row, 0), 3u);
    EXPECT_STREQ(store->value(row, 0, 1), "B");
    EXPECT_STREQ(store->value(row, 0, 2), "C");
    EXPECT_STREQ(store->value(row, store->find(row, "TITLE"), 1), "T2");
    EXPECT_STREQ(store->value(row, 2, 0), "X");
    // Past the end gives null and an unknown name gives npos. Since value accepts npos and answers
    // null, the result of find can be passed on without a check.
    EXPECT_EQ(store->value(row, 0, 3), nullptr);
    EXPECT_EQ(store->find(row, "genre"), host::track_columns::npos);
    EXPECT_EQ(store->value(row, host::track_columns::npos, 0), nullptr);
    EXPECT_EQ(store->field_name(row, 3), nullptr);
    EXPECT_EQ(store->size(row), 2u);
    EXPECT_EQ(store->mtime_ns(row), 5);
    EXPECT_DOUBLE_EQ(store->length(row), 61.5);
    // The neighbours keep their own values.
    EXPECT_STREQ(store->value(0, 0, 0), "Other track");
    ASSERT_EQ(store->field_count(last), 1u);
    EXPECT_STREQ(store->value(last, 0, 0), "Rock");

    auto copy = host::track_columns::make();
    // The row has the number 1 in `store` and becomes 0 in the copy, which takes over this one
    // track and not its neighbours.
    copy->add_copy_of(*store, row);
    ASSERT_EQ(copy->rows(), 1u);
    ASSERT_EQ(copy->field_count(0), 3u);
    for (size_t f = 0; f < 3; ++f) {
        EXPECT_STREQ(copy->field_name(0, f), store->field_name(row, f));
        ASSERT_EQ(copy->value_count(0, f), store->value_count(row, f));
        for (size_t v = 0; v < copy->value_count(0, f); ++v)
            EXPECT_STREQ(copy->value(0, f, v), store->value(row, f, v));
    }
    EXPECT_DOUBLE_EQ(copy->length(0), 61.5);
}

// A store tells the first 64 names apart quickly; the later ones must group all the same.
TEST(TrackColumns, GroupsFieldsOfManyNames) {
    auto store = host::track_columns::make();
    store->add_track(0, 0, 0);
    // Makes the names field0 to field69 known, so field68 lies beyond the first 64 and field3
    // within them. The next row mixes one of each kind.
    for (int i = 0; i < 70; ++i) store->add("field" + std::to_string(i), "v");
    const size_t row = store->add_track(0, 0, 0);
    store->add("field68", "a");
    store->add("field3", "b");
    store->add("FIELD68", "c");
    store->add("field3", "d");
    ASSERT_EQ(store->field_count(row), 2u);
    // The positions are looked up by name, so the test does not depend on which of the two fields
    // comes first.
    const size_t rare = store->find(row, "field68"), common = store->find(row, "field3");
    ASSERT_EQ(store->value_count(row, rare), 2u);
    EXPECT_STREQ(store->value(row, rare, 1), "c");
    ASSERT_EQ(store->value_count(row, common), 2u);
    EXPECT_STREQ(store->value(row, common, 1), "d");
}

// Large libraries are read in parts by several threads; every track must come out once, whole
// and in id order.
TEST(LibraryLoad, LargeLibraryLoadsEveryTrackOnceInOrder) {
    mxd::test::profile_host host;
    constexpr int tracks = 25000;
    host.prof().write([&](host::sqlite::database& db) {
        host::track_writer w(db);
        // The library starts empty, so track i gets the id i + 1; the checks below count on this.
        for (int i = 0; i < tracks; ++i) {
            std::string n = std::to_string(i);
            w.put({"/m/" + n + ".flac", 1, 0, 1, {{"title", "T" + n}, {"artist", "A"}, {"artist", n}}});
        }
        db.exec("DELETE FROM tracks WHERE id % 7 = 0");  // gaps in the ids
    });
    host.library().reload(host.prof().db());
    auto all = host.library().all();
    // 25000 / 7 is 3571 in whole numbers, so 21429 tracks must be left.
    ASSERT_EQ(all.size(), static_cast<size_t>(tracks - tracks / 7));
    std::lock_guard lock(host.library().mutex());
    int64_t previous = 0;
    for (const auto& h : all) {
        int64_t id = *host.library().id_of(h.get());
        // Strictly rising ids rule out both a wrong order and a track that comes out twice.
        ASSERT_GT(id, previous);
        previous = id;
        // Turns the id back into the number used in the path and tags: id 8 belongs to /m/7.flac.
        // This ties each handle to its own row even after the gaps.
        std::string n = std::to_string(id - 1);
        ASSERT_EQ(std::string(h->get_location()), "file:///m/" + n + ".flac");
        const file_info* info = h->get_info_locked();
        // ASSERT ends the test at the first wrong track; EXPECT could print a message for each of
        // thousands.
        ASSERT_EQ(std::string(info->meta_get("title", 0)), "T" + n);
        ASSERT_EQ(info->meta_get_count_by_name("artist"), 2u);
        ASSERT_EQ(std::string(info->meta_get("artist", 1)), n);
    }
}

TEST_F(LibraryServices, LookUpsForCommandsAndPlaylists) {
    auto& lib = host_.library();
    auto b = lib.find_by_path("/m/b.flac");
    ASSERT_TRUE(b);
    EXPECT_EQ(lib.find_by_path("file:///m/b.flac"), b);
    EXPECT_FALSE(lib.find_by_path("/m/none.flac"));
    EXPECT_EQ(lib.find_by_artist_dash_title("abba - WATERLOO"), b) << "the first of two matches";
    // Case is ignored for letters outside ASCII too, here Ö and J with ó.
    EXPECT_EQ(lib.find_by_artist_dash_title("BJÖRK - jóga"), lib.find_by_path("/m/c.mp3"));
    // The text has three places to split. "the a" with "team - theme - live" matches nothing; "the
    // a - team" with "theme - live" is the track.
    EXPECT_EQ(lib.find_by_artist_dash_title("the a - team - theme - live"),
              lib.find_by_path("/m/a.mp3"))
        << "each ' - ' is tried as the separator";
    EXPECT_FALSE(lib.find_by_artist_dash_title("ABBA Waterloo"));
    // Arrival is the album of that track, not its title, so the pair finds nothing.
    EXPECT_FALSE(lib.find_by_artist_title("ABBA", "Arrival"));

    auto id = lib.id_of(b.get());
    ASSERT_TRUE(id);
    EXPECT_EQ(lib.handle_of(*id), b);
    // With four tracks in the library, an id 1000 higher belongs to none, and the answer is empty.
    EXPECT_FALSE(lib.handle_of(*id + 1000));
    EXPECT_FALSE(lib.id_of(nullptr));
}

TEST_F(LibraryServices, ListAndStatsCommands) {
    testing::internal::CaptureStdout();
    // The output starts with a.mp3 although b.flac was imported first, and the limit cuts it after
    // two lines. An empty album still takes its place between two tabs, so the length stays in the
    // fifth column.
    EXPECT_EQ(host::library_command.run(host_.ctx(), {"list", "--limit", "2"}), host::exit_ok);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "/m/a.mp3\tThe A - Team\tTheme - Live\t\t10\n"
              "/m/b.flac\tABBA\tWaterloo\tArrival\t240.5\n");
    testing::internal::CaptureStdout();
    // The lengths add up to 3850.5 seconds, shown rounded up as 3851: one hour, four minutes and
    // eleven seconds.
    EXPECT_EQ(host::library_command.run(host_.ctx(), {"stats"}), host::exit_ok);
    // ABBA and abba are one artist; 240.5 + 10 + 3599 + 1 seconds.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tracks: 4\nartists: 3\ntotal length: 1:04:11\n");
    // A bad number or an unknown subcommand is a usage error, while a well-formed import of an
    // absent file is a failure. One capture spans all three calls, so the message is searched for
    // and not compared whole.
    testing::internal::CaptureStderr();
    EXPECT_EQ(host::library_command.run(host_.ctx(), {"list", "--limit", "x"}), host::exit_usage);
    EXPECT_EQ(host::library_command.run(host_.ctx(), {"frobnicate"}), host::exit_usage);
    EXPECT_EQ(host::library_command.run(host_.ctx(), {"import", (host_.folder() / "no.tsv").string()}),
              host::exit_failure);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("no.tsv: cannot open the file"), std::string::npos) << errors;
}

}  // namespace
