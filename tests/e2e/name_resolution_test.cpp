// The names a person types, through the real host: preference controls by id, whole label or
// short name in any case, a plain path for Path Preference, text in a number box, menu paths in
// another letter case, context-menu captions, and playlist names that are nearly right.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_support/process.h"

namespace mxd::e2e {
namespace {

struct step {
    std::vector<std::string> args;
    int exit_code;
    std::string out;  // a part of stdout ("" for none)
    std::string err;  // a part of stderr
};

TEST(NameResolution, WhatAPersonTypesFindsWhatTheyMean) {
    temp_dir dir;
    const std::string profile = dir.path() + "/p";
    const std::string manifest = dir.path() + "/tracks.tsv";
    std::ofstream(manifest) << "path\tsize\tlength\tartist\ttitle\n/music/1.flac\t1\t200\tBand\tSong\n";
    const std::string named = dir.path() + "/'alice' Top Tracks.xspf";
    std::ofstream(named) << "<playlist><trackList><track><title>Song</title><creator>Band</creator>"
                            "</track></trackList></playlist>";
    const std::string saved = dir.path() + "/saved.xspf";
    run_options o;
    // Nothing may reach a real service: every request goes to a closed port.
    o.env["MIXDRIFT_ENDPOINT_BASE"] = "http://127.0.0.1:1";
    o.env["MIXDRIFT_API_KEY"] = "0123456789abcdef0123456789abcdef";

    const step steps[] = {
        {{"library", "import", manifest}, 0, "1 added", ""},
        // Preference controls: short names in any case, the id, the whole label.
        {{"prefs", "--set", "path preference=/srv/music/flac", "--set", "CUSTOM TAGS=jazz|soul",
          "--set", "Custom Users=bob|carol", "--set", "1009=7", "--set",
          "Similar Tracks Feed Limit :=30", "--apply"},
         0,
         "note: 'Path Preference, e.g. file://Z:\\flac' takes a file:// location: /srv/music/flac "
         "is set as file:///srv/music/flac",
         ""},
        {{"settings"}, 0, "cfg_path_preference: 'file:///srv/music/flac'", ""},
        {{"settings"}, 0, "cfg_custom_tags: 'jazz|soul'", ""},
        {{"settings"}, 0, "cfg_custom_users: 'bob|carol'", ""},
        {{"settings"}, 0, "cfg_top_tags_feed_limit: 7", ""},
        // A file:// location is taken as it is.
        {{"prefs", "--set", "Path Preference=file:///srv/other", "--apply"}, 0, "", ""},
        {{"settings"}, 0, "cfg_path_preference: 'file:///srv/other'", ""},
        {{"prefs", "--set", "Tracks Feed Limit=abc", "--apply"},
         1,
         "Tracks Feed Limit: abc is not a number; -> 10",
         "a number box was given text that is not a number"},
        {{"prefs", "--set", "Custom=x"}, 2, "", "the page has no control 'Custom'"},
        // Menu paths in another letter case, when only one command matches.
        {{"run", "save to xspf playlist...", saved}, 0, "", ""},
        {{"run", "LOAD XSPF PLAYLIST...", named}, 0, "", ""},
        // Captions as --list shows them; the job starts (and fails at the closed port).
        {{"context", "--list", "--select", "Band - Song"}, 0, "\tLast.fm 'Band' Top Tracks\n", ""},
        {{"context", "last.fm 'band' top tracks", "--select", "Band - Song"},
         1,
         "",
         "Downloading Last.fm Top Tracks feed..."},
        {{"context", "Last.fm 'Nobody' Top Tracks", "--select", "Band - Song"},
         1,
         "",
         "no context-menu item 'Last.fm 'Nobody' Top Tracks'"},
        // A playlist name without its quotes gets the real one suggested.
        {{"playlist", "show", "alice top tracks"},
         1,
         "",
         "no playlist is named 'alice top tracks'; the nearest: \"'alice' Top Tracks\""},
        {{"context", "--list", "--select", "playlist:alice Top Tracks:1"},
         1,
         "",
         "the nearest: \"'alice' Top Tracks\""},
    };
    for (const step& s : steps) {
        std::string shown;
        for (const auto& a : s.args) shown += a + " ";
        SCOPED_TRACE(shown);
        std::vector<std::string> argv = {host_binary(), "--profile", profile};
        argv.insert(argv.end(), s.args.begin(), s.args.end());
        auto r = run_program(argv, o);
        EXPECT_EQ(r.exit_code, s.exit_code) << r.out << r.err;
        EXPECT_NE(r.out.find(s.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(s.err), std::string::npos) << r.err;
    }
    EXPECT_TRUE(std::filesystem::exists(saved));
}

}  // namespace
}  // namespace mxd::e2e
