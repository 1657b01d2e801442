/*
 * Checks the XSPF text built from track handles and how that text is saved to disk. The text tests
 * add tracks to a test host, call build_xspf_text and compare the whole result byte for byte. The
 * save tests call export_xspf, which takes its tracks from the host's active playlist, and then
 * look at the target file, the folder and the console. The host has to exist before tracks are
 * added or anything is exported.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include "matching/library_index.h"
#include "sdk/services/filesystem.h"
#include "support/test_host.h"
#include "xspf/xspf_export.h"

namespace mxd {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const char* const head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
    "\t<trackList>\n";
const char* const tail = "\t</trackList>\n</playlist>\n";

TEST(XspfExport, TextOfEntries) {
    struct row {
        const char* what;
        test::track_spec track;
        const char* lines;
    };
    // Fields without a value give no element, while a length of 0 is still written as 0. Of "3/12"
    // the number before the slash is kept; "-1" wraps to 2^32 - 1 = 4294967295; 0.2995 s is 299.5
    // ms and is cut, not rounded, to 299.
    const row rows[] = {
        {"all fields, escaping",
         {"file:///m/1.flac", 1, 180.0,
          {{"title", "Rock & <Roll>"}, {"artist", "Guns N' \"Roses\""}, {"album", "A"},
           {"tracknumber", "3/12"}}},
         "\t\t<track>\n\t\t\t<title>Rock &amp; &lt;Roll&gt;</title>\n"
         "\t\t\t<creator>Guns N&apos; &quot;Roses&quot;</creator>\n\t\t\t<album>A</album>\n"
         "\t\t\t<trackNum>3</trackNum>\n\t\t\t<duration>180000</duration>\n\t\t</track>\n"},
        {"no album, no track number", {"file:///m/2.flac", 1, 1.5, {{"title", "T"}, {"artist", "A"}}},
         "\t\t<track>\n\t\t\t<title>T</title>\n\t\t\t<creator>A</creator>\n"
         "\t\t\t<duration>1500</duration>\n\t\t</track>\n"},
        {"negative track number, millisecond cut", {"file:///m/3.flac", 1, 0.2995, {{"tracknumber", "-1"}}},
         "\t\t<track>\n\t\t\t<trackNum>4294967295</trackNum>\n\t\t\t<duration>299</duration>\n"
         "\t\t</track>\n"},
        {"non-ASCII kept as it is", {"file:///m/4.flac", 1, 0, {{"title", "Jóga"}, {"artist", "Björk"}}},
         "\t\t<track>\n\t\t\t<title>Jóga</title>\n\t\t\t<creator>Björk</creator>\n"
         "\t\t\t<duration>0</duration>\n\t\t</track>\n"},
        {"no information: left out", {"file:///m/5.flac", 1, 10, {{"title", "x"}}, true}, ""},
    };
    for (const auto& r : rows) {
        // A new host per row starts the lock count afresh, so the check below finds one lock for
        // one build, also for the track that is left out.
        test::test_host host;
        auto h = host.add_track(r.track);
        EXPECT_EQ(build_xspf_text({h}), std::string(head) + r.lines + tail) << r.what;
        EXPECT_EQ(host.lock_count(), 1) << r.what;
    }
}

// Titles strict XML readers refuse unless mended: what XML 1.0 cannot carry and bytes that are not
// UTF-8 become U+FFFD, everything else stays byte for byte. Each file is also given to xmllint.
struct hostile_title {
    const char* text;
    const char* written;
};
// Bytes that are not UTF-8 give one U+FFFD (EF BF BD) per byte: two for the cut character, three
// for the surrogate. U+FFFE is well-formed UTF-8, so its three bytes give a single one. In new
// rows, mind that a \x escape swallows the hex digits that follow it, so the next character must
// not be 0-9 or a-f.
const hostile_title hostile_titles[] = {
    {"Evil\x1b[1;5mTitle", "Evil\xEF\xBF\xBD[1;5mTitle"},
    {"bell\x07 vt\x0b ff\x0c", "bell\xEF\xBF\xBD vt\xEF\xBF\xBD ff\xEF\xBF\xBD"},
    {"tab\tlf\ncr\r kept", "tab\tlf\ncr\r kept"},
    {"del\x7f c1\xc2\x85 kept", "del\x7f c1\xc2\x85 kept"},
    {"bad\xff\xfe", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"cut \xe2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
    {"surrogate \xed\xa0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"non-character \xef\xbf\xbe", "non-character \xEF\xBF\xBD"},
    {"astral \xf0\x9f\x98\x80 kept & <marked>", "astral \xf0\x9f\x98\x80 kept &amp; &lt;marked&gt;"},
};

TEST(XspfExport, HostileTitlesGiveAFileStrictReadersAccept) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("mxd-xspf-hostile-" + std::to_string(getpid()) + ".xspf");
    for (const auto& t : hostile_titles) {
        test::test_host host;
        auto h = host.add_track({"file:///m/1.flac", 1, 1.0, {{"title", t.text}}});
        const std::string text = build_xspf_text({h});
        EXPECT_EQ(text, std::string(head) + "\t\t<track>\n\t\t\t<title>" + t.written +
                            "</title>\n\t\t\t<duration>1000</duration>\n\t\t</track>\n" + tail)
            << t.text;
#ifndef _WIN32
        // xmllint is a Linux program: the Windows build checks the same bytes above only.
        std::ofstream(file, std::ios::binary) << text;
        // The temporary stream above is closed at the end of its statement, so the text is on disk
        // before xmllint opens it. popen reads standard output, hence 2>&1 to catch complaints
        // from standard error.
        const std::string command = "xmllint --noout '" + file.string() + "' 2>&1";
        std::string complaint;
        FILE* lint = ::popen(command.c_str(), "r");
        ASSERT_NE(lint, nullptr);
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, lint)) complaint.append(buffer, n);
        // The pipe is read to its end first, so xmllint cannot block on a full pipe while pclose
        // waits. A machine without xmllint fails here too, as the shell then ends with a non-zero
        // status.
        EXPECT_EQ(::pclose(lint), 0) << t.text << ": " << complaint;
#endif
    }
    std::filesystem::remove(file);
}

// The file's duration is the length the library index holds, so that loading the file matches
// the track exactly: milliseconds cut towards zero, the low 32 bits of the true value, however
// long the track (2^32 ms is about 50 days).
TEST(XspfExport, DurationIsTheLengthTheIndexHolds) {
    struct row {
        double seconds;
        uint32_t ms;
    };
    // 4294967.2955 s is 4294967295.5 ms, cut to 2^32 - 1; one millisecond more reaches 2^32 and
    // leaves 0. Infinity and NaN have no integer value, and converting them directly is undefined
    // in C++, so 0 is the agreed result.
    const row rows[] = {
        {0.2995, 299},
        {4294967.2955, 4294967295u},  // the largest that fits
        {4294967.2965, 0},            // 2^32 ms
        {5000000, 705032704u},        // 5e9 - 2^32
        {1e20, 4127195136u},          // 1e23 ms, as the double holds it, mod 2^32
        {-1.5, 4294965796u},          // -1500 as unsigned 32 bits
        {std::numeric_limits<double>::infinity(), 0},
        {std::nan(""), 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.seconds);
        test::test_host host;
        auto h = host.add_track({"file:///m/long.flac", 1, r.seconds, {{"title", "T"}}});
        library_index index;
        index.handles = {h};
        build_library_index(index, false);
        ASSERT_EQ(index.lengths.size(), 1u);
        EXPECT_EQ(index.lengths[0], r.ms);
        EXPECT_EQ(build_xspf_text({h}), std::string(head) + "\t\t<track>\n\t\t\t<title>T</title>\n" +
                                            "\t\t\t<duration>" + std::to_string(r.ms) +
                                            "</duration>\n\t\t</track>\n" + tail);
    }
}

// Gives the tests an empty folder of their own. The name is the same for the whole process, so the
// removal in TearDown is what lets the next test count files from zero.
class XspfSave : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("mxd-xspf-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // remove_all cannot delete files from a folder without write permission, so the owner's
        // rights come back first, even if a test stopped halfway.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

TEST_F(XspfSave, NoActivePlaylistGivesTheFixedLines) {
    test::test_host host;
    std::string path = (dir_ / "empty.xspf").string();
    export_xspf(path);
    EXPECT_EQ(read_file(path), std::string(head) + tail);
    EXPECT_TRUE(host.console_lines().empty());
}

TEST_F(XspfSave, ReplacesTheOldFileAndLeavesNoTemporary) {
    test::test_host host;
    auto h = host.add_track({"file:///m/1.flac", 1, 2, {{"title", "New"}}});
    host.playlists().push_back({"list", {h}, {true}});
    host.active_playlist = 0;
    std::string path = (dir_ / "list.xspf").string();
    { std::ofstream(path) << "old"; }
    // The braces above close the stream, so the old text is on disk before the export begins.
    export_xspf(path);
    EXPECT_NE(read_file(path).find("<title>New</title>"), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(XspfSave, FailedWriteKeepsTheOldFileAndSaysWhy) {
#ifdef _WIN32
    const bool ignores_permissions = true;  // chmod cannot make a Windows folder read-only
#else
    const bool ignores_permissions = geteuid() == 0;
#endif
    if (ignores_permissions) {
        // root ignores folder permissions; use a path whose folder does not exist instead
        test::test_host host;
        std::string path = (dir_ / "missing" / "list.xspf").string();
        export_xspf(path);
        ASSERT_EQ(host.console_lines().size(), 1u);
        // rfind with position 0 tests for a prefix; the system's own reason after it varies.
        EXPECT_EQ(host.console_lines()[0].rfind("foo_mixdrift: failed to save '" + path + "': ", 0), 0u)
            << host.console_lines()[0];
    }
#ifndef _WIN32
    test::test_host host;
    std::string path = (dir_ / "kept.xspf").string();
    { std::ofstream(path) << "old"; }
    // Mode 0500 forbids creating or renaming entries in the folder, yet kept.xspf itself stays
    // writable. The expected failure therefore depends on the export making its new file beside
    // the target instead of overwriting in place.
    chmod(dir_.c_str(), 0500);
    export_xspf(path);
    chmod(dir_.c_str(), 0700);
    // Root gets past the folder mode, so the content is checked for other users and the file count
    // below for both.
    if (geteuid() != 0) {
        EXPECT_EQ(read_file(path), "old");
        ASSERT_EQ(host.console_lines().size(), 1u);
        EXPECT_NE(host.console_lines()[0].find("failed to save"), std::string::npos);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
#endif
}

// A disk that fills up: the host cannot write the new file.
class full_disk_host final : public host_api {
public:
    // The body runs after inner and fs_ are constructed, so find_service can use both once this
    // host is registered.
    full_disk_host() { foobar2000_get_interface(this, nullptr); }
    service_base* find_service(const GUID& g) noexcept override {
        if (g == filesystem::class_guid) {
            // The caller takes over one reference, as real() does with attach, so one is added
            // before the pointer is handed out.
            fs_.service_add_ref();
            return static_cast<filesystem*>(&fs_);
        }
        return inner.find_service(g);
    }
    test::test_host inner;

private:
    class full_fs : public filesystem {
        MXD_IMPLEMENTS(filesystem)
    public:
        explicit full_fs(full_disk_host& h) : h_(h) {}
        io_result open_read(const char* p, file** out, string_sink& e) noexcept override {
            return real()->open_read(p, out, e);
        }
        io_result create_new(const char* p, file** out, string_sink& e) noexcept override {
            return real()->create_new(p, out, e);
        }
        io_result rename(const char* a, const char* b, string_sink& e) noexcept override {
            return real()->rename(a, b, e);
        }
        io_result remove(const char* p, string_sink& e) noexcept override { return real()->remove(p, e); }
        // The disk fills up while the host writes the new file.
        io_result replace_file(const char*, const void*, size_t, string_sink& e) noexcept override {
            sink_set(e, "No space left on device");
            return io_result::failed;
        }

    private:
        // Asks inner directly: going through the outer host would return this same object and
        // recurse without end. attach takes over the reference from find_service and drops it when
        // the temporary goes.
        service_ptr_t<filesystem> real() {
            return service_ptr_t<filesystem>::attach(
                static_cast<filesystem*>(h_.inner.find_service(filesystem::class_guid)));
        }
        full_disk_host& h_;
    };
    service_static_t<full_fs> fs_{*this};
};

TEST_F(XspfSave, FullDiskKeepsTheOldFileWhole) {
    full_disk_host host;
    auto h = host.inner.add_track({"file:///m/1.flac", 1, 2, {{"title", "New"}}});
    host.inner.playlists().push_back({"list", {h}, {true}});
    host.inner.active_playlist = 0;
    std::string path = (dir_ / "kept.xspf").string();
    { std::ofstream(path) << "the old playlist"; }
    export_xspf(path);
    EXPECT_EQ(read_file(path), "the old playlist");
    auto lines = host.inner.console_lines();
    ASSERT_EQ(lines.size(), 1u);
    // The text that replace_file put into the sink must come out unchanged after the path.
    EXPECT_EQ(lines[0], "foo_mixdrift: failed to save '" + path + "': No space left on device");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);  // no leftover
}

}  // namespace
}  // namespace mxd
