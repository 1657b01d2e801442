// Texts that carry terminal escapes and bytes that are not UTF-8 (feed titles and artists with
// character references, a neighbour's name, tags, file names, the user setting, playlist names)
// through every printing command of the real host: no raw control byte and no invalid UTF-8
// reaches stdout or stderr, each text arrives shown escaped on its one line, the XSPF written is
// accepted by xmllint and the JSON by Python's json module.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "e2e_support/process.h"
#include "sdk/utf8.h"
#include "support/standin.h"

namespace mxd::e2e {
namespace {

// Feeds control bytes and broken UTF-8 into the host from the service, a library file, a folder
// scan and the command line, then scans what each command prints byte by byte. The fixture
// prepares the sources and a single profile; the test runs its steps in order on that profile, and
// later steps need what earlier ones stored: the library, the user setting and the playlists. The
// saved XSPF file is checked last, after the step that writes it.
const std::string user = "Evil\x1b[1;5mUser";
const std::string neighbour = "Evil\x1b]0;pwned\x07Neighbour";
// Used twice: as a path in the imported library and as the track selected for the context menu, so
// both must have the same bytes.
const std::string evil_path = "/music/Evil\x1b[1;5mTitle.mp3";

// The character references stand for ESC (27), DEL (127), tab, line feed and carriage return (9,
// 10, 13) and the C1 code 155, which is 0x9B. The second title holds two raw bytes that no UTF-8
// text can contain. The first two tracks have a counterpart in the library and the third has none,
// so the playlist gets 2 tracks and the third is reported as unmatched.
const char* const top_tracks =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\"><toptracks>\n"
    "<track><name>Evil&#27;[1;5mTitle</name><artist><name>Evil&#27;[1;5mArtist</name></artist>"
    "</track>\n"
    "<track><name>Bad \xff\xfe bytes</name><artist><name>Del&#127;Artist</name></artist></track>\n"
    "<track><name>Tab&#9;Line&#10;CR&#13;End</name><artist><name>C1&#155;Artist</name></artist>"
    "</track>\n</toptracks></lfm>\n";
// The name decodes to the same bytes as the constant neighbour, under which that user's own tracks
// are registered; the next request finds them only if the name is sent on unchanged.
const char* const neighbours =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\"><neighbours user=\"x\">\n"
    "<user><name>Evil&#27;]0;pwned&#7;Neighbour</name><match>0.9</match></user>\n"
    "</neighbours></lfm>\n";
const char* const neighbour_tracks =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\"><toptracks>\n"
    "<track><name>Neighbour&#27;[2JSong</name><artist><name>N&#27;[0mArtist</name></artist>"
    "</track>\n</toptracks></lfm>\n";
const char* const top_tags =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\"><toptags>\n"
    "<tag><name>Evil&#27;[31mTopTag</name></tag>\n</toptags></lfm>\n";

// A text for failure messages, its control bytes shown as numbers.
std::string quoted(const std::string& text) {
    std::string out;
    // As a signed char, bytes from 0x80 up would be negative and pass the test for values below
    // 0x20. Here they are copied as they are, while ESC becomes \27.
    for (unsigned char c : text)
        out += c < 0x20 || c == 0x7F ? "\\" + std::to_string(c) : std::string(1, static_cast<char>(c));
    return out;
}

std::string display_args(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) text += (text.empty() ? "" : " ") + quoted(a);
    return text;
}

// Where the text first breaks the rule, or empty: a control byte (but the line end, and the tab
// where it separates columns), DEL, a C1 control, a byte that is not part of well-formed UTF-8.
std::string first_raw_byte(const std::string& text, bool tab_allowed) {
    auto at = [&](size_t i) { return " at byte " + std::to_string(i) + " of:\n" + quoted(text); };
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Printable ASCII, the line end and, where allowed, the tab are passed one byte at a time.
        if (c == '\n' || (c == '\t' && tab_allowed) || (c >= 0x20 && c < 0x7F)) {
            ++i;
            continue;
        }
        // What is left below 0x80 is a control byte or DEL, and also a tab where no columns are
        // expected.
        if (c < 0x80) return "control byte " + std::to_string(c) + at(i);
        utf8_step step = utf8_next(std::string_view(text).substr(i));
        if (step.length == 0) return "byte that is not UTF-8" + at(i);
        // ASCII was dealt with above, so this catches 0x80 to 0x9F. The bytes C2 9B, for instance,
        // are well-formed UTF-8 but decode to 0x9B, which some terminals obey like ESC followed by
        // [.
        if (step.code_point <= 0x9F) return "C1 control" + at(i);
        i += step.length;
    }
    return {};
}

// Sets up the service, the import file and the scan folder anew for each test. The commands of one
// test share a profile through host().
class HostileText : public ::testing::Test {
protected:
    void SetUp() override {
        files_.add_fixture("user.getTopTracks", user, top_tracks);
        files_.add_fixture("user.getNeighbours", user, neighbours);
        files_.add_fixture("user.getTopTracks", neighbour, neighbour_tracks);
        files_.add_fixture("tag.getTopTags", "index", top_tags);
        // Started here and not as a plain member, because its command line needs the fixture
        // folder, which is filled first.
        standin_ = std::make_unique<test::standin_process>(
            std::vector<std::string>{"--fixtures", files_.fixtures_dir()});
        options_.env["MIXDRIFT_ENDPOINT_BASE"] = standin_->base_url();
        options_.env["MIXDRIFT_API_KEY"] = "0123456789abcdef0123456789abcdef";
        // The literals are split after \x9b and \x7f because a hex escape takes every hex digit
        // that follows: "\x9b2J" would read the 2, and "\x7fArtist" the A, as part of the number.
        // The temporary stream is closed at the end of the statement, before any command reads the
        // file.
        std::ofstream(dir_.path() + "/library.tsv", std::ios::binary)
            << "path\tsize\tlength\ttitle\tartist\talbum\n"
            << evil_path << "\t3000000\t200\tEvil\x1b[1;5mTitle\tEvil\x1b[1;5mArtist\tAlbum\xc2\x9b"
            << "2J\n"
            << "/music/bad\xff.mp3\t3000000\t100\tBad \xff\xfe bytes\tDel\x7f"
            << "Artist\tOSC \x1b]0;pwned\x07\n";
        std::filesystem::create_directories(dir_.path() + "/scan");
        // The file has an audio extension but no audio in it, so the scan has to complain and
        // print its name.
        std::ofstream(dir_.path() + "/scan/not\x1b[31maudio.mp3") << "not audio";
    }

    run_result host(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {host_binary(), "--profile", dir_.path() + "/profile"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program(argv, options_);
    }

    test::standin_files files_;
    // Declared after files_, so it is destroyed before the fixtures it serves.
    std::unique_ptr<test::standin_process> standin_;
    temp_dir dir_;
    run_options options_;
};

TEST_F(HostileText, EveryPrintingCommandShowsItEscapedOnItsLine) {
    const std::string top_list = "'" + user + "' Top Tracks";
    const std::string xspf = dir_.path() + "/saved.xspf";
    struct step {
        std::vector<std::string> args;
        int exit_code;
        bool columns;       // tab-separated stdout
        // May be empty for a command with no text to look for; a search for an empty string always
        // succeeds.
        std::string shown;  // a hostile text as it must appear in stdout or stderr
    };
    const std::vector<step> steps = {
        {{"library", "import", dir_.path() + "/library.tsv"}, 0, false, "2 added"},
        {{"prefs", "--set", "Last.fm User=" + user, "--set",
          "Custom Tags, separated by |=Evil\x1b[32mTag|plain", "--check",
          "Output unmatched track info to console=on", "--apply"},
         0, false, "Last.fm User :                          Evil\\x1b[1;5mUser"},
        {{"prefs"}, 0, false, "Evil\\x1b[32mTag|plain"},
        {{"settings"}, 0, false, "Evil\\x1b[31mTopTag"},
        {{"menu"}, 0, false, "  Evil\\x1b[1;5mUser/ {"},
        {{"menu", "--json"}, 0, false, "\"Evil\\u001b[32mTag\""},
        {{"run", "Last.fm Top Tracks/" + user + "/Over Last Week"}, 0, false,
         "\nfoo_mixdrift: unmatched: 'C1\\u009bArtist' - '' - 'Tab\\tLine\\x0aCR\\x0dEnd'\n"},
        {{"run", "Last.fm Top Tracks/" + user + "'s Neighbours/Over Last Week"}, 0, false,
         ": 1/1: Downloading 'Evil\\x1b]0;pwned\\x07Neighbour' Last.fm Top Tracks feed..."},
        {{"playlists"}, 0, true, "\t'Evil\\x1b[1;5mUser' Top Tracks\t2\t"},
        {{"playlist", "show", top_list}, 0, true, "\tDel\\x7fArtist\tBad \\xff\\xfe bytes\t"},
        {{"library", "list"}, 0, true, "\tOSC \\x1b]0;pwned\\x07\t"},
        {{"library", "stats"}, 0, false, "tracks: 2"},
        {{"context", "--list", "--select", evil_path}, 0, true,
         "\tLast.fm Love 'Evil\\x1b[1;5mTitle' By 'Evil\\x1b[1;5mArtist'\n"},
        {{"playlist", "activate", top_list}, 0, false, ""},
        {{"run", "Save To XSPF Playlist...", xspf}, 0, false, ""},
        {{"playlist", "show", "no\x1b[2Jsuch"}, 1, false, "no playlist is named 'no\\x1b[2Jsuch'"},
        {{"run", "Last.fm Top Tracks/" + user + "/\x1b[2J"}, 1, false,
         "no main-menu command 'Last.fm Top Tracks/Evil\\x1b[1;5mUser/\\x1b[2J'"},
        {{"library", "scan", dir_.path() + "/scan"}, 0, false,
         "/scan/not\\x1b[31maudio.mp3': "},
    };
    for (const step& s : steps) {
        const std::string what = display_args(s.args);
        auto r = host(s.args);
        EXPECT_EQ(r.exit_code, s.exit_code) << what << "\n" << r.err;
        EXPECT_EQ(first_raw_byte(r.out, s.columns), "") << what << " (stdout)";
        // A tab is never accepted on stderr, since only stdout is laid out in columns.
        EXPECT_EQ(first_raw_byte(r.err, false), "") << what << " (stderr)";
        EXPECT_NE((r.out + r.err).find(s.shown), std::string::npos)
            << what << " does not show " << s.shown << ":\n" << quoted(r.out + r.err);
        if (s.args == std::vector<std::string>{"menu", "--json"}) {
            run_options o;
            o.stdin_text = r.out;
            auto py = run_program({"/usr/bin/python3", "-c",
                                   "import json,sys; print(json.dumps(json.load(sys.stdin)))"},
                                  o);
            EXPECT_EQ(py.exit_code, 0) << py.err;
            EXPECT_NE(py.out.find("Evil\\u001b[1;5mUser"), std::string::npos) << py.out;
        }
    }

    auto lint = run_program({"/usr/bin/xmllint", "--noout", xspf});
    EXPECT_EQ(lint.exit_code, 0) << lint.err;
    std::ifstream in(xspf, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // XML 1.0 cannot hold ESC, even as a character reference, so the file must contain U+FFFD
    // instead, which is EF BF BD in UTF-8. One stands for the ESC, and the two stray bytes FF FE
    // give two.
    EXPECT_NE(saved.find("<title>Evil\xEF\xBF\xBD[1;5mTitle</title>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<title>Bad \xEF\xBF\xBD\xEF\xBF\xBD bytes</title>"), std::string::npos)
        << saved;
}

}  // namespace
}  // namespace mxd::e2e
