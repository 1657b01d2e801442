/*
 * Checks the import of a tab-separated track list: how columns become tags, how a path already
 * stored is updated, and which fault is named when a row is bad. Each test writes its text to a
 * file in the profile's folder and imports it into the profile's database. The import helper then
 * reloads the in-memory library, so that lookups by path see the new rows. The fault helper does
 * not reload, and the tests of bad rows ask the database directly whether anything changed.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/services/library/manifest_import.h"
#include "host/services/library/media_library.h"
#include "host/sqlite/statement.h"
#include "sdk/file_info_impl.h"
#include "support/profile_host.h"

namespace {

using mxd::test::write_file;

class LibraryImport : public ::testing::Test {
protected:
    std::filesystem::path manifest(const std::string& text) {
        // The name is the same each time, so a second import within a test puts its text in place
        // of the first.
        auto p = host_.folder() / "tracks.tsv";
        write_file(p, text);
        return p;
    }
    host::import_summary import(const std::string& text) {
        auto s = host::import_manifest(host_.prof(), manifest(text));
        // The import writes to the database, while the tests look tracks up in memory; without the
        // reload they would look at the state before the import.
        host_.library().reload(host_.prof().db());
        return s;
    }
    // The import of `text` fails with `message` after the file's name.
    void expect_fault(const std::string& text, const char* message) {
        auto file = manifest(text);
        try {
            host::import_manifest(host_.prof(), file);
            // Records the failure without leaving the function, so a loop over cases still goes on
            // to the next one.
            ADD_FAILURE() << "imported: " << text;
        } catch (const host::manifest_error& e) {
            // The message must follow the path directly, which pins the line number; its end is
            // free, so a case may give only the beginning, as ":2: the size '-1'" does.
            EXPECT_NE(std::string(e.what()).find(file.string() + message), std::string::npos)
                << e.what();
        }
    }
    // The text goes straight after FROM, so it may carry a WHERE clause as well as a table name;
    // one test uses this to look for an index in sqlite_master.
    int64_t count(const char* table) {
        auto s = host_.prof().db().prepare(std::string("SELECT count(*) FROM ") + table);
        s.step();
        return s.column_int(0);
    }
    mxd::test::profile_host host_;
};

TEST_F(LibraryImport, ReadsColumnsAsTagsAndUpdatesByPath) {
    // The input starts with a byte-order mark, writes Path with a capital, ends lines with CR LF
    // and closes with a blank line. None of this may end up in a column name or a value. The two
    // artist columns give two values of one field.
    auto s = import(
        "\xEF\xBB\xBFPath\tsize\tlength\ttitle\tartist\tartist\talbum\r\n"
        "/music/a.flac\t9600000\t240\tWaterloo\tABBA\t\tArrival\r\n"
        "/music/b.mp3\t100\t61.25\tDuet\tOne\tTwo\t\r\n"
        "\n");
    EXPECT_EQ(s.added, 2u);
    auto a = host_.library().find_by_path("file:///music/a.flac");
    ASSERT_TRUE(a);
    EXPECT_STREQ(a->get_location(), "file:///music/a.flac");
    EXPECT_EQ(a->get_filestats().m_size, 9600000u);
    EXPECT_DOUBLE_EQ(a->get_length(), 240.0);
    file_info_impl info;
    ASSERT_TRUE(a->get_info(info));
    EXPECT_STREQ(info.meta_get("Title", 0), "Waterloo");
    EXPECT_EQ(info.meta_get_count_by_name("artist"), 1u) << "an empty cell is no value";
    auto b = host_.library().find_by_path("/music/b.mp3");
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(b->get_length(), 61.25);
    ASSERT_TRUE(b->get_info(info));
    EXPECT_STREQ(info.meta_get("artist", 1), "Two");
    EXPECT_FALSE(info.meta_exists("album"));

    auto again = import("path\tsize\tlength\ttitle\n/music/a.flac\t1\t2\tRenamed\n");
    EXPECT_EQ(again.added, 0u);
    EXPECT_EQ(again.updated, 1u);
    EXPECT_EQ(host_.library().find_by_path("/music/a.flac"), a) << "same track, same handle";
    ASSERT_TRUE(a->get_info(info));
    EXPECT_STREQ(info.meta_get("title", 0), "Renamed");
    EXPECT_FALSE(info.meta_exists("artist")) << "the row replaces the old tags";
    // The second file does not mention /music/b.mp3, and the track is still counted: an import
    // adds and updates, but does not remove what its file leaves out.
    EXPECT_EQ(host_.library().size(), 2u);
}

// Tags are written several rows at a time: a row with more values than one write takes keeps
// them all, in order, both into an empty library and over a track already there.
TEST_F(LibraryImport, ManyValuesOfOneFieldKeepTheirOrder) {
    // The row starts with a tab because the path is put in front of it later. The header ends up
    // with 44 columns: four fixed ones and 40 named artist.
    std::string header = "path\tsize\tlength\ttitle", row = "\t1\t2\tT";
    for (int i = 0; i < 40; ++i) {
        header += "\tartist";
        row += "\tA" + std::to_string(i);
    }
    const std::string text = header + "\n/a" + row + "\n";
    // The first pass inserts the track and the second writes over it. Old values left beside the
    // new ones would show as 80 artists instead of 40.
    for (const char* into : {"an empty library", "the same track"}) {
        import(text);
        auto a = host_.library().find_by_path("/a");
        ASSERT_TRUE(a) << into;
        file_info_impl info;
        ASSERT_TRUE(a->get_info(info));
        ASSERT_EQ(info.meta_get_count_by_name("artist"), 40u) << into;
        for (size_t i = 0; i < 40; ++i)
            EXPECT_EQ(info.meta_get("artist", i), "A" + std::to_string(i)) << into << " " << i;
        EXPECT_STREQ(info.meta_get("title", 0), "T") << into;
    }
}

TEST_F(LibraryImport, BadRowNamesItsLineAndImportsNothing) {
    import("path\tsize\tlength\ttitle\n/music/old.flac\t1\t1\tOld\n");
    struct bad_case {
        const char* text;
        const char* message;
    } cases[] = {
        {"path\tsize\ttitle\n/a\t1\tX\n", ":1: the header has no 'length' column"},
        {"path\tsize\tlength\tsize\n", ":1: the column 'size' is given twice"},
        {"path\tsize\tlength\n/a\t1\t2\n/b\t1\n", ":3: 2 columns where the header has 3"},
        {"path\tsize\tlength\n/a\t1\t2\n/b\t12kb\t2\n", ":3: the size '12kb' is not a number"},
        {"path\tsize\tlength\n/a\t-1\t2\n", ":2: the size '-1'"},
        {"path\tsize\tlength\n/a\t1\tlong\n", ":2: the length 'long' is not a number"},
        {"path\tsize\tlength\n/a\t1\t\n", ":2: the length '' is not"},
        {"path\tsize\tlength\nmusic/a.flac\t1\t2\n", ":2: the path 'music/a.flac' is not an absolute"},
        {"path\tsize\tlength\n/a\t1\t2\n/music/old.flac\t5\t5\n/a\t1\t2\n",
         ":4: the path '/a' is given twice"},
        {"", ":1: the file is empty"},
    };
    for (const auto& c : cases) {
        expect_fault(c.text, c.message);
        EXPECT_EQ(count("tracks"), 1) << c.text;
        auto s = host_.prof().db().prepare("SELECT size FROM tracks WHERE path = '/music/old.flac'");
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.column_int(0), 1) << c.text;
    }
}

// Into an empty library the paths are checked after the rows; the fault reported is still the
// first in the file, and a failed import leaves the library as it was, index and all.
TEST_F(LibraryImport, FaultIntoEmptyLibraryIsTheFirstInTheFile) {
    // 100 rows, /t0 to /t99, on lines 2 to 101: more than one write's worth.
    std::string many, paths;
    for (int i = 0; i < 100; ++i) {
        many += "/t" + std::to_string(i) + "\t1\t2\n";
        paths += (i ? " /t" : "/t") + std::to_string(i);
    }
    const std::string first_half = many.substr(0, many.find("/t50\t"));
    struct bad_case {
        std::string rows;
        const char* message;
    } cases[] = {
        {"/a\t1\t2\n/b\t1\t2\n/a\t1\t2\n", ":4: the path '/a' is given twice"},
        {"/a\t1\t2\n/b\t1\t2\n/b\t1\t2\n/a\t1\t2\n", ":4: the path '/b' is given twice"},
        {"/a\t1\t2\n\n\n/a\t1\t2\n", ":5: the path '/a' is given twice"},
        {"/a\t1\t2\n/a\t1\t2\n/c\t12kb\t2\n", ":3: the path '/a' is given twice"},
        {"/a\t1\t2\n/c\t12kb\t2\n/a\t1\t2\n", ":3: the size '12kb' is not a number"},
        {many + "/t70\t1\t2\n", ":102: the path '/t70' is given twice"},
        {first_half + "/t5\t1\t2\n" + many.substr(first_half.size()) + "/c\t1\n",
         ":52: the path '/t5' is given twice"},
    };
    for (const auto& c : cases) {
        expect_fault("path\tsize\tlength\n" + c.rows, c.message);
        EXPECT_EQ(count("tracks"), 0) << c.rows;
        EXPECT_EQ(count("sqlite_master WHERE name = 'tracks_by_path'"), 1) << c.rows;
        EXPECT_EQ(host_.prof().db().pragma_int("foreign_keys"), 1) << "checks back on";
    }
    // The same rows go in after all the failed attempts, which shows that none of them left a path
    // behind to collide with.
    EXPECT_EQ(import("path\tsize\tlength\n" + many).added, 100u);
    EXPECT_EQ(host_.prof().db().pragma_int("foreign_keys"), 1) << "checks back on";
    // The inner query sorts by id before the paths are joined with spaces, giving "/t0 /t1 /t2"
    // and so on, the form in which `paths` was built.
    auto ids = host_.prof().db().prepare(
        "SELECT group_concat(path, ' ') FROM (SELECT path FROM tracks ORDER BY id)");
    ASSERT_TRUE(ids.step());
    EXPECT_EQ(ids.column_text(0), paths) << "ids in the file's order";
}

}  // namespace
