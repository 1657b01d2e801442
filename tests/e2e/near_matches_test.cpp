// Near matches through the real host and module: the five spellings a real collection missed are
// found with the setting on (set on the preferences page) and not with it off, a studio title never
// takes a live recording, and XSPF entries with nothing but a location are found by path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e_support/process.h"
#include "support/standin.h"

namespace mxd::e2e {
namespace {

namespace fs = std::filesystem;

// Library tags as a tagger left them; the feed spells them as Last.fm does.
const char* const library_manifest =
    "path\tsize\tlength\ttitle\tartist\talbum\tdate\ttracknumber\n"
    "/m/motorhead.mp3\t4000000\t169\tAce of Spades\tMotörhead\tAce of Spades\t1980\t1\n"
    "/m/sigur.mp3\t9000000\t411\tHoppípolla\tSigur Rós\tTakk...\t2005\t2\n"
    "/m/queen.mp3\t5000000\t209\tDon't Stop Me Now\tQueen\tJazz\t1978\t12\n"
    "/m/beatles.mp3\t5200000\t259\tCome Together - Remastered 2009\tThe Beatles\tAbbey Road\t1969\t1\n"
    "/m/daft.mp3\t9000000\t369\tGet Lucky\tDaft Punk feat. Pharrell Williams\tRAM\t2013\t8\n"
    "/m/bowie-live.mp3\t6000000\t300\tHeroes - Live\tDavid Bowie\tStage\t1978\t3\n";

const char* const feed_entries[][2] = {
    {"Ace of Spades", "Motorhead"}, {"Hoppipolla", "Sigur Ros"},
    {"Don\u2019t Stop Me Now", "Queen"}, {"Come Together", "The Beatles"},
    {"Get Lucky", "Daft Punk"},       {"Heroes", "David Bowie"},
};

std::string top_tracks_reply() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\">"
                      "<toptracks user=\"collector\">";
    for (const auto& e : feed_entries)
        xml += std::string("<track><name>") + e[0] + "</name><playcount>9</playcount><artist><name>" +
               e[1] + "</name></artist></track>";
    return xml + "</toptracks></lfm>";
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class NearMatches : public ::testing::Test {
protected:
    void SetUp() override {
        write(fixtures_ / "user.getTopTracks" / "collector.xml", top_tracks_reply());
        write(dir_.path() + "/library.tsv", library_manifest);
        standin_ = std::make_unique<test::standin_process>(
            std::vector<std::string>{"--fixtures", fixtures_.string()});
        o_.env["MIXDRIFT_ENDPOINT_BASE"] = standin_->base_url();
        o_.env["MIXDRIFT_API_KEY"] = "0123456789abcdef0123456789abcdef";
        host({"library", "import", dir_.path() + "/library.tsv"});
        host({"prefs", "--set", "Last.fm User=collector", "--apply"});
    }
    run_result host(std::vector<std::string> args) {
        args.insert(args.begin(), {host_binary(), "--profile", dir_.path() + "/p"});
        run_result r = run_program(args, o_);
        EXPECT_EQ(r.exit_code, 0) << args[3] << ": " << r.err;
        return r;
    }
    void near_matches(bool on) {
        host({"prefs", "--check",
              std::string("Find near matches when there is no exact match=") + (on ? "on" : "off"),
              "--apply"});
    }
    // The paths in a playlist, in order.
    std::vector<std::string> paths_of(const std::string& playlist) {
        std::vector<std::string> paths;
        for (const std::string& line : lines_of(host({"playlist", "show", playlist}).out))
            for (const char* p : {"/m/motorhead.mp3", "/m/sigur.mp3", "/m/queen.mp3",
                                  "/m/beatles.mp3", "/m/daft.mp3", "/m/bowie-live.mp3"})
                if (line.find(p) != std::string::npos) paths.emplace_back(p);
        return paths;
    }

    temp_dir dir_;
    fs::path fixtures_ = fs::path(dir_.path()) / "fixtures";
    std::unique_ptr<test::standin_process> standin_;
    run_options o_;
};

TEST_F(NearMatches, TheFiveMissesAreFoundOnlyWithTheSetting) {
    host({"run", "Last.fm Top Tracks/collector/Overall"});
    EXPECT_TRUE(paths_of("'collector' Top Tracks").empty());
    EXPECT_NE(host({"settings"}).out.find("cfg_tolerant_matching: off\n"), std::string::npos);

    near_matches(true);
    EXPECT_NE(host({"settings"}).out.find("cfg_tolerant_matching: on\n"), std::string::npos);
    host({"run", "Last.fm Top Tracks/collector/Overall"});
    // In play-count order; the studio "Heroes" never takes the live recording.
    EXPECT_EQ(paths_of("'collector' Top Tracks"),
              (std::vector<std::string>{"/m/motorhead.mp3", "/m/sigur.mp3", "/m/queen.mp3",
                                        "/m/beatles.mp3", "/m/daft.mp3"}));
}

TEST_F(NearMatches, XspfEntriesWithOnlyALocationAreFoundByPath) {
    const std::string list = dir_.path() + "/Other Player.xspf";
    write(list,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<playlist xmlns=\"http://xspf.org/ns/0/\" version=\"1\"><trackList>\n"
          "<track><location>file:///m/queen.mp3</location><duration>209000</duration></track>\n"
          "<track><location>file:///m/nowhere.mp3</location></track>\n"
          "<track><location>file:///m/sigur.mp3</location></track>\n"
          "<track><title>Wrong</title><creator>Nobody</creator>"
          "<location>file:///m/daft.mp3</location></track>\n"
          "</trackList></playlist>\n");
    host({"run", "Load XSPF Playlist...", list});
    EXPECT_EQ(paths_of("Other Player"),
              (std::vector<std::string>{"/m/queen.mp3", "/m/sigur.mp3"}));
    // With near matches on, an entry whose fields find nothing is tried by its location too.
    near_matches(true);
    host({"run", "Load XSPF Playlist...", list});
    EXPECT_EQ(paths_of("Other Player"),
              (std::vector<std::string>{"/m/queen.mp3", "/m/sigur.mp3", "/m/daft.mp3"}));
}

}  // namespace
}  // namespace mxd::e2e
