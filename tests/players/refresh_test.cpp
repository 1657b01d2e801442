// `refresh` makes every playlist again with the command that made it, its synced file with it,
// and keeps a playlist as it was when the service fails; `playlists` shows what made each.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "e2e_support/process.h"
#include "support/standin.h"

namespace mxd::e2e {
namespace {

namespace fs = std::filesystem;

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string top_tracks(const std::vector<std::string>& titles) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\"><toptracks>";
    int rank = 0;
    for (const auto& title : titles)
        xml += "<track rank=\"" + std::to_string(++rank) + "\"><name>" + title +
               "</name><artist><name>Nirvana</name></artist></track>";
    return xml + "</toptracks></lfm>";
}

std::string similar(const std::vector<std::string>& titles) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\"><similartracks>";
    for (const auto& title : titles)
        xml += "<track><name>" + title + "</name><match>1</match><artist><name>Nirvana</name>"
               "</artist></track>";
    return xml + "</similartracks></lfm>";
}

class Refresh : public ::testing::Test {
protected:
    void SetUp() override {
        standin_ = std::make_unique<test::standin_process>(
            std::vector<std::string>{"--fixtures", files_.fixtures_dir()});
        options_.env["MIXDRIFT_ENDPOINT_BASE"] = standin_->base_url();
        options_.env["MIXDRIFT_API_KEY"] = "0123456789abcdef0123456789abcdef";
        std::string manifest = dir_.path() + "/tracks.tsv";
        std::ofstream(manifest) << "path\tsize\tlength\tartist\ttitle\n"
                                << "/music/lithium.flac\t1\t257\tNirvana\tLithium\n"
                                << "/music/come.flac\t1\t219\tNirvana\tCome As You Are\n"
                                << "/music/polly.flac\t1\t177\tNirvana\tPolly\n";
        ASSERT_EQ(host({"library", "import", manifest}).exit_code, 0);
        sync_ = dir_.path() + "/sync";
        fs::create_directory(sync_);
        ASSERT_EQ(host({"playlists", "sync", sync_, "--relative-to", "/music"}).exit_code, 0);
    }

    run_result host(std::vector<std::string> args) {
        args.insert(args.begin(), {host_binary(), "--profile", dir_.path() + "/p"});
        return run_program(args, options_);
    }

    test::standin_files files_;
    std::unique_ptr<test::standin_process> standin_;
    temp_dir dir_;
    std::string sync_;
    run_options options_;
};

TEST_F(Refresh, MakesEachPlaylistAgainAndKeepsItWhenTheServiceFails) {
    files_.add_fixture("tag.getTopTracks", "grunge", top_tracks({"Lithium"}));
    files_.add_fixture("track.getSimilar", "Nirvana - Polly", similar({"Come As You Are"}));
    ASSERT_EQ(host({"run", "Last.fm Top Tracks/Custom Tags/grunge"}).exit_code, 0);
    auto r = host({"context", "Last.fm Similar Tracks", "--select", "/music/polly.flac"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto listed = lines_of(host({"playlists"}).out);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_NE(listed[0].find("\t'grunge' Top Tracks\t1\t\trun \"Last.fm Top Tracks/Custom "
                             "Tags/grunge\"\t20"),
              std::string::npos)
        << listed[0];
    EXPECT_NE(listed[1].find("\tcontext \"Last.fm Similar Tracks\" --select \"/music/polly.flac\"\t20"),
              std::string::npos)
        << listed[1];
    const std::string grunge_file = sync_ + "/'grunge' Top Tracks.m3u8";
    ASSERT_NE(read_all(grunge_file).find("\nlithium.flac\n"), std::string::npos);

    // Last.fm's lists change; one refresh follows both, files included.
    files_.add_fixture("tag.getTopTracks", "grunge", top_tracks({"Polly", "Lithium"}));
    files_.add_fixture("track.getSimilar", "Nirvana - Polly", similar({"Lithium", "Come As You Are"}));
    r = host({"refresh"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines_of(r.out).size(), 2u) << r.out;
    EXPECT_NE(read_all(grunge_file).find("\npolly.flac\n#EXTINF:257,Nirvana - Lithium\nlithium.flac\n"),
              std::string::npos)
        << read_all(grunge_file);
    auto shown = lines_of(host({"playlist", "show", listed[1].substr(2, listed[1].find('\t', 2) - 2)}).out);
    EXPECT_EQ(shown.size(), 2u);

    // The service fails: the playlist and its file stay as they were, and the exit says so.
    const std::string before = read_all(grunge_file);
    files_.add_fixture("tag.getTopTracks", "grunge", top_tracks({"Come As You Are"}));
    ASSERT_TRUE(standin_->fault("kind=http500&method=tag.getTopTracks"));
    r = host({"refresh", "'GRUNGE' top tracks"});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_all(grunge_file), before);
    EXPECT_EQ(lines_of(host({"playlist", "show", "'grunge' Top Tracks"}).out).size(), 2u);

    // A name that cannot be refreshed is told before anything runs.
    r = host({"refresh", "no such list"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(lines_of(r.err), std::vector<std::string>{
                                   "mixdrift-host: refresh: no playlist is named 'no such list'"});
}

// A command makes the playlist of its own name: once a playlist was renamed (or the user name or
// the prefix changed), its command makes another one, and the refresh must not claim the old.
TEST_F(Refresh, APlaylistItsCommandNoLongerMakesIsNotCalledRefreshed) {
    files_.add_fixture("tag.getTopTracks", "grunge", top_tracks({"Lithium"}));
    ASSERT_EQ(host({"run", "Last.fm Top Tracks/Custom Tags/grunge"}).exit_code, 0);
    ASSERT_EQ(host({"playlist", "rename", "'grunge' Top Tracks", "Mine"}).exit_code, 0);
    files_.add_fixture("tag.getTopTracks", "grunge", top_tracks({"Polly", "Lithium"}));
    auto r = host({"refresh", "Mine"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("mixdrift-host: refresh: 'Mine' was not made again: its command made "
                         "\"'grunge' Top Tracks\""),
              std::string::npos)
        << r.err;
    EXPECT_EQ(lines_of(host({"playlist", "show", "Mine"}).out).size(), 1u);
    EXPECT_EQ(lines_of(host({"playlist", "show", "'grunge' Top Tracks"}).out).size(), 2u);
}

// A load whose file was typed at the prompt: an origin without its file (as recorded before the
// prompt's answer was kept) cannot be run again without a terminal, and is not called refreshed.
TEST_F(Refresh, ALoadWithoutItsFileIsNotCalledRefreshed) {
    const std::string list = dir_.path() + "/Mix.xspf";
    std::ofstream(list) << "<playlist><trackList><track><title>Polly</title><creator>Nirvana</creator>"
                           "</track></trackList></playlist>";
    ASSERT_EQ(host({"run", "Load XSPF Playlist...", list}).exit_code, 0);
    auto r = run_program({"/usr/bin/sqlite3", dir_.path() + "/p/profile.sqlite",
                          "UPDATE playlist_origins SET argument = ''"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = host({"refresh", "Mix"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("needs a file name"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("mixdrift-host: refresh: 'Mix' was not made again: its command made no "
                         "playlist"),
              std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace mxd::e2e
