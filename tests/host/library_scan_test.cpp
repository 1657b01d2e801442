/*
 * Checks the folder scan that brings audio files into the library: what it reads, adds, updates,
 * removes or reports, and what it leaves alone when something goes wrong. The tests make audio
 * files under a music folder, scan it, and compare the returned counters with the reloaded
 * in-memory library. Later scans in a test build on the database the earlier ones left, which is
 * how unchanged and removed files are told apart. Two tests steer a scan from inside through its
 * callbacks, one to stop it and one to use up the file descriptors.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "host/services/library/library_scan.h"
#include "host/services/library/media_library.h"
#include "host/sqlite/database.h"
#include "host/sqlite/statement.h"
#include "support/audio_fixtures.h"
#include "support/profile_host.h"
#include "support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using mxd::test::make_audio_file;
using mxd::test::write_tags;

class LibraryScan : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once and the test body does not run, so no test meets an
        // empty `music_`.
        if (!mxd::test::have_audio_encoder())
            GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it); no audio files";
        music_ = host_.folder() / "music";
        fs::create_directories(music_ / "sub");
    }

    host::scan_summary scan(host::scan_options options = {}) {
        // Replaces whatever folders the caller set, so a test that needs others calls scan_library
        // itself and reloads the library on its own.
        options.folders = {music_};
        auto s = host::scan_library(host_.prof(), options);
        host_.library().reload(host_.prof().db());
        return s;
    }

    // Title of each library track, by file name.
    std::map<std::string, std::string> titles() {
        std::map<std::string, std::string> out;
        // The information is read in place through get_info_locked, so the lock is held for the
        // whole loop.
        std::lock_guard lock(host_.library().mutex());
        for (const auto& h : host_.library().all()) {
            // A track without a title becomes an empty string, since a std::string cannot be built
            // from a null pointer.
            const char* t = h->get_info_locked()->meta_get("title", 0);
            out[fs::path(h->get_location()).filename().string()] = t ? t : "";
        }
        return out;
    }

    // Gives the file a new modification time, as an edit would.
    static void touch_later(const fs::path& p) {
        // A step of five seconds shows even on a file system that keeps times in whole seconds,
        // and does not depend on how fast the test runs.
        auto t = fs::last_write_time(p);
        fs::last_write_time(p, t + std::chrono::seconds(5));
    }

    mxd::test::profile_host host_;
    fs::path music_;
};

TEST_F(LibraryScan, ReadsEveryTypeAndOnlyWhatChanged) {
    const char* types[] = {"mp3", "flac", "ogg", "opus", "m4a", "wav"};
    for (const char* type : types) {
        auto file = music_ / "sub" / (std::string("song.") + type);
        make_audio_file(type, file);
        write_tags(file, {{"title", std::string("Song ") + type},
                          {"artist", "First"},
                          {"artist", "Second"},
                          {"tracknumber", "3/12"}});
    }
    mxd::test::write_file(music_ / "broken.flac", "fLaC but nothing of a real stream follows");
    // Fills the file from a fixed formula, so the bytes look irregular but are the same on every
    // run.
    std::string noise(20000, '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    mxd::test::write_file(music_ / "noise.mp3", noise);
    mxd::test::write_file(music_ / "notes.txt", "not audio at all");

    auto first = scan();
    // Eight are the six songs, broken.flac and noise.mp3; notes.txt is not counted, not even as
    // unreadable.
    EXPECT_EQ(first.files, 8u);
    EXPECT_EQ(first.added, 6u);
    EXPECT_EQ(first.read, 8u);
    ASSERT_EQ(first.unreadable.size(), 2u);
    EXPECT_EQ(first.unreadable[0].first, (music_ / "broken.flac").string());
    EXPECT_EQ(first.unreadable[1].first, (music_ / "noise.mp3").string());
    EXPECT_EQ(first.unreadable[1].second, "no audio stream found");

    auto mp3 = host_.library().find_by_path((music_ / "sub/song.mp3").string());
    ASSERT_TRUE(mp3);
    {
        // The block gives the lock back before the next scan reloads the library.
        std::lock_guard lock(host_.library().mutex());
        for (const auto& h : host_.library().all()) {
            const file_info* info = h->get_info_locked();
            std::string where = h->get_location();
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the location begins with the prefix.
            EXPECT_EQ(where.rfind("file://" + music_.string() + "/sub/song.", 0), 0u) << where;
            EXPECT_NEAR(h->get_length(), 1.0, 0.1) << where;
            EXPECT_GT(h->get_filestats().m_size, 0u) << where;
            ASSERT_EQ(info->meta_get_count_by_name("ARTIST"), 2u) << where;
            EXPECT_STREQ(info->meta_get("artist", 1), "Second") << where;
            EXPECT_STREQ(info->meta_get("tracknumber", 0), "3/12") << where;
        }
    }

    auto again = scan();
    EXPECT_EQ(again.unchanged, 6u);
    EXPECT_EQ(again.read, 2u) << "only the unreadable files, which are not in the library";
    EXPECT_EQ(again.added + again.updated + again.removed, 0u);
    EXPECT_EQ(host_.library().find_by_path((music_ / "sub/song.mp3").string()), mp3)
        << "an unchanged track keeps its handle object";

    // One file is edited, one library track is deleted, and the two unreadable files go as well.
    // Those two were never in the library, so removed is 1 and not 3, and five of the six songs
    // remain.
    write_tags(music_ / "sub/song.flac", {{"title", "Renamed"}, {"artist", "First"}});
    touch_later(music_ / "sub/song.flac");
    fs::remove(music_ / "sub/song.ogg");
    fs::remove(music_ / "broken.flac");
    fs::remove(music_ / "noise.mp3");
    auto changed = scan();
    EXPECT_EQ(changed.read, 1u);
    EXPECT_EQ(changed.updated, 1u);
    EXPECT_EQ(changed.removed, 1u);
    EXPECT_TRUE(changed.unreadable.empty());
    auto t = titles();
    // The size is checked before the lookup below, because operator[] on a map adds a name that is
    // missing.
    EXPECT_EQ(t.size(), 5u);
    EXPECT_EQ(t["song.flac"], "Renamed");
    EXPECT_EQ(t.count("song.ogg"), 0u);

    // The batches write without the key checks; the connection has them back, and the removed
    // track took its tags along.
    auto& db = host_.prof().db();
    EXPECT_EQ(db.pragma_int("foreign_keys"), 1);
    auto orphans = db.prepare(
        "SELECT count(*) FROM track_tags WHERE track_id NOT IN (SELECT id FROM tracks)");
    ASSERT_TRUE(orphans.step());
    EXPECT_EQ(orphans.column_int(0), 0);
}

TEST_F(LibraryScan, StoppedScanKeepsCommittedBatchesAndNextScanFinishes) {
    for (int i = 0; i < 12; ++i) make_audio_file("wav", music_ / ("t" + std::to_string(i) + ".wav"));
    // Atomic because the scan may look at the flag from another thread than the one that sets it.
    // The options hold only its address, so it must outlive the scan.
    std::atomic<bool> stop{false};
    host::scan_options options;
    options.stop = &stop;
    // Twelve files in batches of two need several writes, so the stop falls between them and
    // leaves some tracks stored and others not.
    options.batch_size = 2;
    options.readers = 1;
    options.on_read = [&](size_t done, size_t) {
        if (done >= 5) stop = true;
    };
    auto stopped = scan(options);
    EXPECT_TRUE(stopped.interrupted);
    EXPECT_GE(stopped.added, 5u);
    EXPECT_LT(stopped.added, 12u);
    // The count of added tracks must match what a reload finds in the database, so it may not
    // include files that were read but not stored.
    EXPECT_EQ(host_.library().size(), stopped.added);

    auto rest = scan();
    EXPECT_FALSE(rest.interrupted);
    // Stored files are not read again: if the stopped scan added 6, this one reads the other 6.
    EXPECT_EQ(rest.read, 12 - stopped.added);
    EXPECT_EQ(host_.library().size(), 12u);
}

TEST_F(LibraryScan, MissingFolderIsAnErrorAndRemovesNothing) {
    make_audio_file("wav", music_ / "a.wav");
    scan();
    host::scan_options options;
    options.folders = {music_ / "gone"};
    EXPECT_THROW(host::scan_library(host_.prof(), options), std::runtime_error);
    // Reloads first, so that the size comes from the database after the failed scan and not from
    // the list loaded before it.
    host_.library().reload(host_.prof().db());
    EXPECT_EQ(host_.library().size(), 1u);
}

// Folders are listed by several threads at once: every folder of a deep and wide tree is read
// once, and two folders given, one inside the other, find each file once.
TEST_F(LibraryScan, ListsEveryFolderOfADeepAndWideTreeOnce) {
    // Collects 4 x 4 x 3 = 48 paths, each file in a folder of its own.
    std::set<std::string> made;
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            for (int c = 0; c < 3; ++c) {
                fs::path file = music_ / std::to_string(a) / std::to_string(b) / std::to_string(c) /
                                ("t" + std::to_string(c) + ".wav");
                fs::create_directories(file.parent_path());
                make_audio_file("wav", file);
                made.insert(file.string());
            }
    host::scan_options options;
    // The 12 files under "2" can be reached from both folders; counting them twice would give 60
    // files instead of 48.
    options.folders = {music_, music_ / "2"};
    options.readers = 4;
    auto s = host::scan_library(host_.prof(), options);
    host_.library().reload(host_.prof().db());
    EXPECT_EQ(s.files, made.size());
    EXPECT_EQ(s.added, made.size());
    EXPECT_TRUE(s.unreadable.empty() && s.failed.empty());
    // A set hides repeats, so it shows only that the right paths are there; the counters above
    // rule out a file added twice.
    std::set<std::string> found;
    std::lock_guard lock(host_.library().mutex());
    for (const auto& h : host_.library().all())
        found.insert(std::string(h->get_location()).substr(std::string("file://").size()));
    EXPECT_EQ(found, made);
}

// A folder that cannot be listed says nothing about its files: they stay in the library.
TEST_F(LibraryScan, UnlistableFolderKeepsItsTracks) {
    make_audio_file("wav", music_ / "sub/kept.wav");
    make_audio_file("wav", music_ / "top.wav");
    // Root can list a folder whatever its mode, so the test needs a user without that privilege.
    // The function reports through its returned text, where empty means success.
    std::string outcome = mxd::test::run_unprivileged(host_.folder().path(), [&]() -> std::string {
        mxd::test::profile_host own;  // a profile the unprivileged user can write
        host::scan_options options;
        options.folders = {music_};
        if (host::scan_library(own.prof(), options).added != 2) return "first scan";
        if (::chmod((music_ / "sub").c_str(), 0) != 0) return "chmod";
        // The mode is put back before the results are judged, so an early return does not leave
        // behind a folder that cannot be opened.
        auto s = host::scan_library(own.prof(), options);
        ::chmod((music_ / "sub").c_str(), 0700);
        if (s.removed != 0) return "removed " + std::to_string(s.removed) + " tracks";
        // The one entry names the folder itself, not the file in it, which the scan had no way to
        // see.
        if (s.unreadable.size() != 1 || s.unreadable[0].first != (music_ / "sub").string())
            return "the folder was not reported";
        return "";
    });
    EXPECT_EQ(outcome, "");
}

}  // namespace

// Out of file descriptors while the files are read (TagLib opens each itself): that says
// nothing about the files, so their tracks stay and the scan reports a failure of the host.
TEST_F(LibraryScan, ReadsTheHostCannotMakeKeepTheTracks) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime needs file descriptors of its own (its type checks "
                    "fail without them); the release build runs this test";
#endif
    for (const char* name : {"a.mp3", "b.flac", "sub/c.ogg"})
        make_audio_file(fs::path(name).extension().string().substr(1), music_ / name);
    ASSERT_EQ(scan().added, 3u);
    // Without new times the files would count as unchanged and not be opened, and the lack of
    // descriptors would go unnoticed.
    for (const char* name : {"a.mp3", "b.flac", "sub/c.ogg"}) touch_later(music_ / name);

    struct rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    host::scan_options options;
    options.readers = 2;
    // Once listed, no further descriptor can be had: the lowest free one becomes the limit.
    options.on_listed = [&](size_t, size_t) {
        // dup returns the lowest free number, so every number below it is in use. The limit is one
        // above the highest number allowed: if 9 is the lowest free, a limit of 9 keeps 0 to 8
        // working and refuses any new one.
        int lowest_free = ::dup(0);
        ::close(lowest_free);
        struct rlimit none = before;
        // Only the soft limit is lowered. The hard limit stays, so the process can raise the soft
        // one again without privileges.
        none.rlim_cur = static_cast<rlim_t>(lowest_free);
        ::setrlimit(RLIMIT_NOFILE, &none);
    };
    // The limit holds for the whole process, so it is restored as soon as the scan returns, before
    // a failed ASSERT could leave the test.
    auto s = scan(options);
    ::setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_EQ(s.removed, 0u);
    EXPECT_TRUE(s.unreadable.empty());
    ASSERT_EQ(s.failed.size(), 3u);
    for (const auto& [path, reason] : s.failed) EXPECT_EQ(reason, "Too many open files") << path;
    EXPECT_EQ(host_.library().size(), 3u);
}
