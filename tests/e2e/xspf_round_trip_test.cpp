// A generated playlist saved as XSPF through the real host and loaded back under another name
// gives the same tracks in the same order, non-ASCII names included.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e_support/process.h"
#include "support/standin.h"

namespace mxd::e2e {
namespace {

TEST(XspfRoundTrip, SavedPlaylistLoadsAsTheSameTracks) {
    temp_dir dir;
    test::standin_process standin({"--fixtures", std::string(MXD_SOURCE_DIR) + "/demo/fixtures"});
    run_options o;
    o.env["MIXDRIFT_ENDPOINT_BASE"] = standin.base_url();
    o.env["MIXDRIFT_API_KEY"] = "0123456789abcdef0123456789abcdef";
    auto host = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {host_binary(), "--profile", dir.path() + "/p"});
        auto r = run_program(args, o);
        EXPECT_EQ(r.exit_code, 0) << args[3] << ": " << r.err;
        return r;
    };
    host({"library", "import", std::string(MXD_SOURCE_DIR) + "/demo/library.tsv"});
    // Several artists with non-ASCII names, and copies of one song at two bit rates.
    host({"run", "Last.fm Top Tracks/Custom Tags/indie"});
    std::string saved = dir.path() + "/Mix.Ünïcode.xspf";
    host({"run", "Save To XSPF Playlist...", saved});
    ASSERT_TRUE(std::filesystem::exists(saved));
    host({"run", "Load XSPF Playlist...", saved});

    auto original = host({"playlist", "show", "'indie' Top Tracks"}).out;
    auto loaded = host({"playlist", "show", "Mix.Ünïcode"}).out;
    EXPECT_GT(lines_of(original).size(), 5u);
    EXPECT_NE(original.find("Zoë Kraft"), std::string::npos);
    EXPECT_EQ(loaded, original);

    // Without a file and without a terminal the dialog is cancelled: nothing is written or
    // loaded, and the exit code tells a script that the command line lacked the file.
    const auto before = host({"playlists"}).out;
    for (const char* command : {"Save To XSPF Playlist...", "Load XSPF Playlist..."}) {
        auto cancelled =
            run_program({host_binary(), "--profile", dir.path() + "/p", "run", command}, o);
        EXPECT_EQ(cancelled.exit_code, 2) << command;
        EXPECT_NE(cancelled.err.find("' needs a file name: give it after the command; cancelled"),
                  std::string::npos)
            << cancelled.err;
    }
    EXPECT_EQ(host({"playlists"}).out, before);
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A track of 5,000,000 s holds more milliseconds than 32 bits: the file and the library index
// both keep the low 32 bits, so loading the file finds that very track again, not a copy of it
// at a higher bit rate. The first file's title is split by two comments, which are dropped.
TEST(XspfRoundTrip, VeryLongTrackComesBackAsItself) {
    temp_dir dir;
    auto host = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {host_binary(), "--profile", dir.path() + "/p"});
        auto r = run_program(args);
        EXPECT_EQ(r.exit_code, 0) << args[3] << ": " << r.err;
        return r;
    };
    const std::string columns = "path\tsize\tlength\ttitle\tartist\talbum\n";
    write_file(dir.path() + "/long.tsv", columns + "/srv/long.flac\t1000000\t5000000\tDrone\tSlow\tHours\n");
    write_file(dir.path() + "/copy.tsv", columns + "/srv/copy.flac\t8000000\t200\tDrone\tSlow\tHours\n");
    write_file(dir.path() + "/first.xspf",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\" "
               "xmlns=\"http://xspf.org/ns/0/\"><trackList><track><title>Dr<!--a--><!--b-->one</title>"
               "<creator>Slow</creator></track></trackList></playlist>\n");
    host({"library", "import", dir.path() + "/long.tsv"});
    host({"run", "Load XSPF Playlist...", dir.path() + "/first.xspf"});
    EXPECT_EQ(host({"playlist", "show", "first"}).out, "1\tSlow\tDrone\t/srv/long.flac\t*\n");

    host({"playlist", "activate", "first"});
    const std::string saved = dir.path() + "/saved.xspf";
    host({"run", "Save To XSPF Playlist...", saved});
    EXPECT_NE(read_file(saved).find("\t\t\t<duration>705032704</duration>\n"), std::string::npos)
        << read_file(saved);
    host({"library", "import", dir.path() + "/copy.tsv"});
    host({"run", "Load XSPF Playlist...", saved});
    EXPECT_EQ(host({"playlist", "show", "saved"}).out, "1\tSlow\tDrone\t/srv/long.flac\t*\n");
}

}  // namespace
}  // namespace mxd::e2e
