// Commands that need no track read none: with every row of the library unreadable (its pages
// overwritten), settings, playlists and playlist show still work, while a command that reads the
// library fails and says why.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support/process.h"

namespace mxd::e2e {
namespace {

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Overwrites the given pages of the database file with bytes no page begins with.
void spoil_pages(const std::string& file, const std::vector<long>& pages, long page_size) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    const std::string junk(static_cast<size_t>(page_size), '\xFF');
    for (long page : pages) {
        f.seekp((page - 1) * page_size);
        f.write(junk.data(), page_size);
    }
    ASSERT_TRUE(f.good());
}

TEST(LibraryOnDemand, CommandsWithoutTracksWorkWhenNoTrackRowCanBeRead) {
    temp_dir dir;
    const std::string profile = dir.path() + "/p";
    auto host = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {host_binary(), "--profile", profile});
        return run_program(args);
    };
    // Enough tracks for many pages; the playlist holds the first two, whose rows share the
    // first page of each table.
    std::string manifest = "path\tsize\tlength\ttitle\tartist\talbum\n";
    for (int i = 0; i < 3000; ++i)
        manifest += "/music/track-" + std::to_string(i) + ".flac\t4000000\t200\tSong " +
                    std::to_string(i) + "\tArtist " + std::to_string(i % 50) + "\tAlbum\n";
    write_file(dir.path() + "/library.tsv", manifest);
    ASSERT_EQ(host({"library", "import", dir.path() + "/library.tsv"}).exit_code, 0);
    write_file(dir.path() + "/Pair.xspf",
               "<playlist><trackList>"
               "<track><title>Song 1</title><creator>Artist 1</creator></track>"
               "<track><title>Song 0</title><creator>Artist 0</creator></track>"
               "</trackList></playlist>");
    auto loaded = host({"run", "Load XSPF Playlist...", dir.path() + "/Pair.xspf"});
    ASSERT_EQ(loaded.exit_code, 0) << loaded.err;
    const auto before = host({"playlist", "show", "Pair"});
    ASSERT_EQ(lines_of(before.out).size(), 2u) << before.out << before.err;
    const auto settings_before = host({"settings"});
    ASSERT_EQ(settings_before.exit_code, 0) << settings_before.err;

    // Every leaf page of the track rows and their tags but the first of each.
    const std::string db = profile + "/profile.sqlite";
    auto pages = run_program({"/usr/bin/sqlite3", db,
                              "SELECT name, pageno FROM dbstat WHERE name IN ('tracks', "
                              "'track_tags') AND pagetype = 'leaf' ORDER BY name, path"});
    ASSERT_EQ(pages.exit_code, 0) << pages.err;
    std::vector<long> spoiled;
    std::string previous;
    for (const auto& line : lines_of(pages.out)) {
        const std::string table = line.substr(0, line.find('|'));
        if (table == previous) spoiled.push_back(std::stol(line.substr(line.find('|') + 1)));
        previous = table;
    }
    ASSERT_GT(spoiled.size(), 20u);
    auto page_size = run_program({"/usr/bin/sqlite3", db, "PRAGMA page_size"});
    spoil_pages(db, spoiled, std::stol(page_size.out));

    // The library is unreadable now...
    const auto stats = host({"library", "stats"});
    EXPECT_EQ(stats.exit_code, 1);
    EXPECT_NE(stats.err.find("malformed"), std::string::npos) << stats.err;
    // ...and these need none of it.
    const auto settings = host({"settings"});
    EXPECT_EQ(settings.exit_code, 0) << settings.err;
    EXPECT_EQ(settings.out, settings_before.out);
    const auto lists = host({"playlists"});
    EXPECT_EQ(lists.exit_code, 0) << lists.err;
    ASSERT_EQ(lines_of(lists.out).size(), 1u) << lists.out;
    EXPECT_EQ(lists.out.rfind("1\tPair\t2\t*", 0), 0u) << lists.out;
    const auto shown = host({"playlist", "show", "Pair"});
    EXPECT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_EQ(shown.out, before.out);
    EXPECT_NE(shown.out.find("Song 1\t/music/track-1.flac"), std::string::npos) << shown.out;
}

}  // namespace
}  // namespace mxd::e2e
