// A generated playlist saved as XSPF through the real host and loaded back under another name
// gives the same tracks in the same order, non-ASCII names included.
#include <gtest/gtest.h>

#include <filesystem>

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

    // Without a file and without a terminal the dialog is cancelled: nothing is written.
    auto cancelled = run_program({host_binary(), "--profile", dir.path() + "/p", "run",
                                  "Save To XSPF Playlist..."}, o);
    EXPECT_EQ(cancelled.exit_code, 0);
    EXPECT_NE(cancelled.err.find("cancelled"), std::string::npos) << cancelled.err;
}

}  // namespace
}  // namespace mxd::e2e
