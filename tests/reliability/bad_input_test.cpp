// Bad input on every command and file: bad options, unknown menu paths and items, malformed
// manifests, unreadable and corrupt audio files, malformed and huge XSPF files, a profile that
// is not ours, a read-only profile folder. Refused input gets a clear message on stderr and a
// non-zero exit, and the profile is what it was (its whole SQL dump is compared). Input that is
// read but holds nothing usable gets its designed outcome: an XSPF file without entries gives
// an empty playlist of its name, a scan lists the files it cannot read and adds the others.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/support/audio_fixtures.h"
#include "reliability/support/module_requests.h"
#include "reliability/support/tour.h"

namespace mxd::reliability {
namespace {

namespace fs = std::filesystem;

// An empty `part` is found in any text, so a case with an empty message would check nothing.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Replaces what the file held. The stream is a temporary, closed at the end of the statement, so a
// program started next reads the whole text. Binary mode keeps NUL bytes and line ends as given.
void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The tour's profile with a playlist in it, and files to point commands at.
class BadInput : public ::testing::Test {
protected:
    // The run puts a playlist in the profile, so that a refused command has something to lose. The
    // dump is taken after it, and is what the tests mean by "unchanged".
    void SetUp() override {
        ASSERT_EQ(t_.host({"run", "Last.fm Top Tracks/demo_user/Overall"}).exit_code, 0);
        before_ = profile_dump(t_.profile());
    }

    std::string file(const std::string& name) const { return t_.folder() + "/" + name; }

    struct bad_case {
        std::vector<std::string> args;
        int exit_code;
        std::string message;  // part of stderr
    };

    // Runs the cases one after another on the same profile and compares each with the one dump
    // from SetUp(). No case may depend on another having changed anything; if one does change the
    // profile, the cases after it fail too, and the first failure is the one to look at.
    void expect_refused(const std::vector<bad_case>& cases) {
        for (const auto& c : cases) {
            std::string line;
            // The trace shows the command as typed, without quotes, so an argument with spaces
            // looks like several.
            for (const auto& a : c.args) line += " " + a;
            SCOPED_TRACE("mixdrift-host" + line);
            auto r = t_.host(c.args);
            EXPECT_FALSE(r.timed_out);
            EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
            EXPECT_TRUE(contains(r.err, c.message)) << r.err;
            EXPECT_EQ(profile_dump(t_.profile()), before_);
        }
    }

    // The test framework makes a new fixture for each test, so every test has its own tour and
    // profile.
    tour t_;
    std::string before_;
};

TEST_F(BadInput, CommandLinesAreRefusedAndChangeNothing) {
    const std::string top = "'demo_user' Top Tracks", sel = selected_track;
    write_text(file("plain.txt"), "not a folder");
    // Exit code 2 goes with arguments the command cannot take, unknown preference controls among
    // them. Code 1 goes with well-formed commands whose menu item, track, playlist, file or
    // standard input turns out to be missing or unusable. The expected messages are fragments, so
    // wording around them may change freely.
    expect_refused({
        {{"--bogus", "info"}, 2, "unknown option '--bogus'"},
        {{}, 2, "no command given"},
        {{"nosuch"}, 2, "unknown command 'nosuch'"},
        {{"--profile"}, 2, "unknown option '--profile'"},
        {{"info", "extra"}, 2, "info takes no arguments"},
        {{"settings", "extra"}, 2, "settings takes no arguments"},
        {{"menu", "--bogus"}, 2, "unknown argument '--bogus'"},
        {{"playlists", "extra"}, 2, "takes no arguments"},
        {{"library"}, 2, "a subcommand is needed"},
        {{"library", "frob"}, 2, "unknown subcommand 'frob'"},
        {{"library", "scan"}, 2, "scan needs at least one folder"},
        {{"library", "import"}, 2, "import needs exactly one manifest file"},
        {{"library", "list", "--limit", "x"}, 2, "--limit needs a number, not 'x'"},
        {{"library", "stats", "x"}, 2, "stats takes no arguments"},
        {{"playlist", "show"}, 2, "an action and a playlist name are needed"},
        {{"playlist", "frob", top}, 2, "unknown action 'frob'"},
        {{"playlist", "export", top}, 2, "export needs a name and a file"},
        {{"run"}, 2, "a menu path or GUID is needed"},
        {{"run", "a", "b", "c"}, 2, "a menu path or GUID is needed"},
        {{"context"}, 2, "give either an item or --list"},
        {{"context", "--list"}, 2, "at least one --select is needed"},
        {{"prefs", "--frob"}, 2, "unknown argument '--frob'"},
        {{"prefs", "--set", "nonsense", "--apply"}, 2, "--set takes CONTROL=TEXT"},
        {{"prefs", "--set", "No Such Box=1", "--apply"}, 2, "has no control 'No Such Box'"},
        {{"prefs", "--check", "Last.fm User=on", "--apply"}, 2, "is a box: use --set"},
        {{"prefs", "--check", "1012=maybe", "--apply"}, 2, "--check takes on or off"},
        {{"prefs", "--choose", "1012", "--apply"}, 2, "is a check box"},
        // Every edit is checked before any is made: the good first one is not applied either.
        {{"prefs", "--set", "Last.fm User=mallory", "--check", "No Such=on", "--apply"}, 2,
         "has no control 'No Such'"},
        {{"prefs", "--password-stdin", "--apply"}, 1, "no password on standard input"},
        {{"run", "Last.fm Nowhere"}, 1, "no main-menu command 'Last.fm Nowhere'"},
        {{"run", "{00000000-0000-0000-0000-000000000000}"}, 1, "no main-menu command has the GUID"},
        {{"context", "Last.fm Hug Track", "--select", sel}, 1, "no context-menu item 'Last.fm Hug"},
        {{"context", "Last.fm Love Track", "--select", "Nobody - Nothing"}, 1, "context: "},
        {{"context", "Last.fm Love Track", "--select", "playlist:" + top + ":999"}, 1, "context: "},
        {{"playlist", "show", "No Such List"}, 1, "no playlist is named 'No Such List'"},
        {{"playlist", "delete", "No Such List"}, 1, "no playlist is named 'No Such List'"},
        {{"playlist", "export", top, "/nonexistent/folder/x.m3u8"}, 1, "cannot create a file in"},
        {{"library", "scan", "/nonexistent"}, 1, "cannot scan '/nonexistent'"},
        {{"library", "scan", file("plain.txt")}, 1, "not a folder"},
        {{"library", "import", "/nonexistent.tsv"}, 1, "cannot open the file"},
        {{"library", "import", t_.folder()}, 1, "not a regular file"},
    });
}

TEST_F(BadInput, MalformedManifestsImportNothing) {
    struct manifest {
        std::string text;
        std::string reason;  // after "FILE:"
    };
    // The two texts with a NUL inside are built with an explicit length, because a plain literal
    // would end at the NUL and the defect would be gone.
    const manifest manifests[] = {
        {"", "1: the file is empty"},
        {"size\tlength\ttitle\n1\t2\tx\n", "1: the header has no 'path' column"},
        {"path\tlength\n/a\t2\n", "1: the header has no 'size' column"},
        {"path\tsize\n/a\t2\n", "1: the header has no 'length' column"},
        {"path\tpath\tsize\tlength\n/a\t/b\t1\t2\n", "1: the column 'path' is given twice"},
        {"path\t\tsize\tlength\n/a\tx\t1\t2\n", "1: column 2 has no name"},
        {"path\tsize\tlength\n/a\tbig\t2\n", "2: the size 'big' is not a number of bytes"},
        {"path\tsize\tlength\n/a\t-1\t2\n", "2: the size '-1' is not a number of bytes"},
        {"path\tsize\tlength\n/a\t1\tlong\n", "2: the length 'long' is not a number of seconds"},
        {"path\tsize\tlength\n/a\t1\t-5\n", "2: the length '-5' is not a number of seconds"},
        {"path\tsize\tlength\n/a\t1\tinf\n", "2: the length 'inf' is not a number of seconds"},
        {"path\tsize\tlength\nmusic/a.mp3\t1\t2\n", "2: the path 'music/a.mp3' is not an absolute"},
        {"path\tsize\tlength\n\t1\t2\n", "2: the path '' is not an absolute path"},
        {"path\tsize\tlength\ttitle\n/a\t1\t2\n", "2: 3 columns where the header has 4"},
        {"path\tsize\tlength\n/a\t1\t2\textra\n", "2: 4 columns where the header has 3"},
        {"path\tsize\tlength\n/a\t1\t2\n/a\t1\t2\n", "3: the path '/a' is given twice"},
        // A good line before a bad one is not imported either.
        {"path\tsize\tlength\n/ok\t1\t2\n/bad\tx\t2\n", "3: the size 'x' is not a number"},
        {std::string("path\tsize\tlength\n/a\0b\t1\t2\n", 27), "2: the 'path' cell holds a NUL"},
        {std::string("path\tsize\tlength\ttitle\n/a\t1\t2\tA\0B\n", 33),
         "2: the 'title' cell holds a NUL"},
    };
    // One path serves all the manifests, each replacing the one before, so the expected message
    // differs only after the colon that follows the path.
    const std::string path = file("bad.tsv");
    for (const auto& m : manifests) {
        SCOPED_TRACE(m.reason);
        write_text(path, m.text);
        auto r = t_.host({"library", "import", path});
        EXPECT_EQ(r.exit_code, 1) << r.err;
        // For the empty file the full text looked for is the path, then ":1: the file is empty".
        EXPECT_TRUE(contains(r.err, "mixdrift-host: library: " + path + ":" + m.reason)) << r.err;
        EXPECT_EQ(profile_dump(t_.profile()), before_);
    }
}

// Puts six kinds of wrong profile in front of twelve commands, 72 runs in all. Commands that only
// show things are included, since opening a foreign file must not alter it either. Each run must
// give the message of its kind and leave both the file and its folder as they were.
TEST_F(BadInput, ForeignProfilesAreRefusedForEveryCommandAndLeftAsTheyAre) {
    const std::string real = t_.profile() + "/profile.sqlite";
    struct foreign {
        const char* what;
        std::string message;
        // Makes the bad profile at `file`; `real` is the tour's own database, for the kinds that
        // start from a good one. The lambdas capture nothing, so they convert to a plain function
        // pointer.
        void (*make)(const std::string& file, const std::string& real);
    };
    const foreign profiles[] = {
        {"text", "is not a Mixdrift profile (not an SQLite database)",
         [](const std::string& f, const std::string&) { write_text(f, "not a database at all"); }},
        {"empty file", "is not a Mixdrift profile (not an SQLite database)",
         [](const std::string& f, const std::string&) { write_text(f, ""); }},
        {"another program's database", "an SQLite database of another program",
         [](const std::string& f, const std::string&) {
             // A valid database, but with a table of its own, so it is refused for what it holds
             // and not for its format.
             e2e::run_program({"/usr/bin/sqlite3", f, "CREATE TABLE t (x); INSERT INTO t VALUES (1);"});
         }},
        {"cut short", "database disk image is malformed",
         [](const std::string& f, const std::string& r) {
             std::ifstream in(r, std::ios::binary);
             // The first 8192 bytes keep the SQLite header, so the file passes as a database and
             // fails only when the pages that were cut off are missed.
             std::string head(8192, '\0');
             in.read(head.data(), static_cast<std::streamsize>(head.size()));
             write_text(f, head);
         }},
        {"newer", "was written by a newer mixdrift-host",
         [](const std::string& f, const std::string& r) {
             // The copy is intact except for its version number, which is raised to 99; the
             // version alone must be enough to refuse it.
             fs::copy_file(r, f);
             e2e::run_program({"/usr/bin/sqlite3", f, "PRAGMA user_version = 99"});
         }},
        {"a folder", "is not a Mixdrift profile (not a regular file)",
         [](const std::string& f, const std::string&) { fs::create_directory(f); }},
    };
    const std::string sel = selected_track;
    // Reading and writing commands are mixed, and each is valid on a good profile, so a failure
    // can only come from the profile.
    const std::vector<std::vector<std::string>> commands = {
        {"info"},
        {"menu"},
        {"settings"},
        {"library", "stats"},
        {"library", "list"},
        {"library", "import", std::string(MXD_SOURCE_DIR) + "/demo/library.tsv"},
        {"library", "scan", t_.folder()},
        {"playlists"},
        {"playlist", "show", "'demo_user' Top Tracks"},
        {"run", "Last.fm Top Tracks/demo_user/Overall"},
        {"context", "Last.fm Love Track", "--select", sel},
        {"prefs", "--set", "Last.fm User=mallory", "--apply"},
    };
    for (const auto& p : profiles) {
        SCOPED_TRACE(p.what);
        const std::string dir = file(std::string("foreign-") + p.what);
        fs::create_directories(dir);
        ::chmod(dir.c_str(), 0700);
        const std::string target = dir + "/profile.sqlite";
        p.make(target, real);
        // A value to compare before and after: the whole content of a file, or the number of
        // entries of a folder, which cannot be read as a stream. For the new folder this gives "a
        // folder of 0", and a database made inside it would change the number.
        auto bytes = [&] {
            if (fs::is_directory(target))
                return "a folder of " + std::to_string(std::distance(fs::directory_iterator(target),
                                                                     fs::directory_iterator()));
            std::ifstream in(target, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        // Taken once, before the first command, so damage done by any command shows from that
        // command on.
        const std::string kept = bytes();
        for (const auto& c : commands) {
            SCOPED_TRACE(c[0] + (c.size() > 1 ? " " + c[1] : ""));
            // The command line is put together here because --profile has to name the foreign
            // folder.
            std::vector<std::string> argv = {e2e::host_binary(), "--profile", dir};
            argv.insert(argv.end(), c.begin(), c.end());
            e2e::run_options o;
            o.env = t_.env();
            auto r = e2e::run_program(argv, o);
            EXPECT_EQ(r.exit_code, 1) << r.err;
            EXPECT_TRUE(contains(r.err, p.message)) << r.err;
            EXPECT_EQ(bytes(), kept);
            // No journal or other file beside it.
            size_t entries = 0;
            // Adds one for each entry that is not the profile itself, so 0 means that it is still
            // alone in its folder.
            for (const auto& e : fs::directory_iterator(dir)) entries += e.path() != target;
            EXPECT_EQ(entries, 0u);
        }
    }
}

// A deep file for the XML reader: nesting as deep as the stand-in's "deep" reply.
std::string deep_xspf() {
    // Each level costs seven bytes, three to open and four to close, so a million levels make
    // 7,000,000 bytes. The 64 spare bytes cover the 44 of the wrapper, and the string does not
    // have to grow inside the loops.
    const size_t depth = 1000000;
    std::string text = "<playlist><trackList>";
    text.reserve(depth * 7 + 64);
    for (size_t i = 0; i < depth; ++i) text += "<a>";
    for (size_t i = 0; i < depth; ++i) text += "</a>";
    return text + "</trackList></playlist>";
}

// Tells three outcomes apart: a file that cannot be taken in at all changes nothing, one that is
// read but gives no tracks makes an empty playlist, and a save to an impossible place leaves no
// file.
TEST_F(BadInput, MalformedXspfGivesAnEmptyPlaylistAndHugeOrMissingChangesNothing) {
    // Files that cannot be read: the job fails, the profile is untouched.
    fs::create_directory(file("folder.xspf"));
    {
        // Over the 128 MiB the reader takes; sparse, so it costs no disk.
        std::ofstream(file("huge.xspf"));
        // 134,217,729 bytes, a single byte over the limit, so the limit itself is tested and not
        // merely some very large size.
        fs::resize_file(file("huge.xspf"), (size_t{128} << 20) + 1);
    }
    // The comparison with the dump also shows that no empty playlist was made for these three,
    // unlike the files further down.
    expect_refused({
        {{"run", "Load XSPF Playlist...", file("missing.xspf")}, 1,
         "failed: cannot open '" + file("missing.xspf") + "': No such file or directory"},
        {{"run", "Load XSPF Playlist...", file("folder.xspf")}, 1, "': not a regular file"},
        {{"run", "Load XSPF Playlist...", file("huge.xspf")}, 1,
         "failed: Unsupported format or corrupted file"},
    });

    // Files that read but hold no playlist: an empty playlist of the file's name (a new name, so
    // there is nothing to keep), and the job fails (1) unless the file is a playlist without
    // entries; nothing else changes.
    std::string many = "<?xml version=\"1.0\"?><playlist><trackList>";
    // 200,000 well-formed entries of an artist the library does not have. The file is a good
    // playlist, so the job succeeds with code 0 although the result is empty.
    for (int i = 0; i < 200000; ++i)
        many += "<track><title>Nowhere " + std::to_string(i) + "</title><creator>Nobody</creator>"
                "<duration>1000</duration></track>";
    many += "</trackList></playlist>";
    // Playlist name to file content and expected exit code. The name is also the file's name
    // without .xspf, which is where the new playlist gets its name. The map runs in order of name,
    // not in the order written here, so no entry may count on the one before it. "Binary" needs
    // its explicit length because it starts with a NUL.
    const std::map<std::string, std::pair<std::string, int>> malformed = {
        {"Not XML", {"Service temporarily unavailable.\n", 1}},
        {"Binary", {std::string("\x00\xff\xfe\x01<<<>>>&&&;", 13), 1}},
        {"Other Root", {"<?xml version=\"1.0\"?><rss><channel><item>x</item></channel></rss>", 1}},
        {"No Track List", {"<playlist><title>x</title></playlist>", 0}},
        // A million elements in 7 MB: more than the reader accepts for the size (unusable).
        {"Deep", {deep_xspf(), 1}},
        {"Unmatched Many", {many, 0}},
    };
    // Both texts are taken once, before the loop. They stay valid for every round because each
    // round deletes the playlist it made.
    auto listing = t_.host({"playlists"}).out;
    auto stats = t_.host({"library", "stats"}).out;
    for (const auto& [name, file_and_code] : malformed) {
        SCOPED_TRACE(name);
        write_text(file(name + ".xspf"), file_and_code.first);
        auto r = t_.host({"run", "Load XSPF Playlist...", file(name + ".xspf")});
        EXPECT_EQ(r.exit_code, file_and_code.second) << r.err;
        auto items = t_.playlist(name);
        // Stops the test when the playlist is missing; the next line would otherwise look into an
        // empty optional.
        ASSERT_TRUE(items);
        EXPECT_TRUE(items->empty());
        // Also a check that such an empty playlist can be deleted like another. Without the
        // deletion the listing below would have one line too many.
        EXPECT_TRUE(t_.host({"playlist", "delete", name}).exit_code == 0);
        EXPECT_EQ(t_.host({"library", "stats"}).out, stats);
        // The other playlists as they were (only the active mark may have moved).
        auto now = t_.host({"playlists"}).out;
        // Takes the star out of a cell that holds nothing else and leaves the tabs: "1\t*\tMix"
        // becomes "1\t\tMix". Each turn removes one star, so the loop ends. Both listings go
        // through it, since the mark may be on different lines.
        auto unmarked = [](std::string s) {
            for (size_t at; (at = s.find("\t*\t")) != std::string::npos;) s.erase(at + 1, 1);
            return s;
        };
        EXPECT_EQ(unmarked(now), unmarked(listing));
    }

    // Saving where no file can be made: the module's failure line, no file.
    auto saved = t_.host({"run", "Save To XSPF Playlist...", "/nonexistent/folder/x.xspf"});
    EXPECT_TRUE(contains(saved.err, "failed to save '/nonexistent/folder/x.xspf'")) << saved.err;
    // The target is the folder made at the start of this test, so the save meets a name that is
    // taken by something it cannot replace with a file.
    auto over = t_.host({"run", "Save To XSPF Playlist...", file("folder.xspf")});
    EXPECT_TRUE(contains(over.err, "failed to save")) << over.err;
    // The folder must survive the failed save, with no partly written or temporary file left in
    // it.
    EXPECT_TRUE(fs::is_directory(file("folder.xspf")));
    EXPECT_TRUE(fs::is_empty(file("folder.xspf")));
}

// The argv prefix that runs a program as "nobody", or nullopt when that cannot be done. As
// another user than root, nothing is needed.
std::optional<std::vector<std::string>> as_unprivileged_user() {
    // An empty prefix is a success: the command runs as it is. Callers must tell it from nullopt,
    // which means the test has to be skipped. Root needs the change of user because permission
    // bits do not stop root from reading or writing, and the tests rely on them.
    if (::geteuid() != 0) return std::vector<std::string>{};
    // Tried in this order; the first one that works is used.
    const std::vector<std::vector<std::string>> ways = {
        {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"},
        {"/usr/sbin/runuser", "-u", "nobody", "--"},
    };
    for (const auto& way : ways) {
        if (!fs::exists(way[0])) continue;
        std::vector<std::string> probe = way;
        probe.push_back("/usr/bin/id");
        probe.push_back("-u");
        // Having the tool is not enough, since it may be unable to change the user here. The probe
        // runs `id -u` through it and takes the tool only if the answer is 65534, the same id that
        // give_to_nobody() hands the files to.
        if (e2e::run_program(probe).out == "65534\n") return way;
    }
    return std::nullopt;
}

// Files made by root would be out of reach for the program run as nobody, or fail for the wrong
// reason. As an ordinary user, the files already belong to the user who runs the program, so
// nothing is done.
void give_to_nobody(const std::string& folder) {
    if (::geteuid() != 0) return;
    ::chown(folder.c_str(), 65534, 65534);
    // The iterator gives what is inside the folder but not the folder itself, hence the separate
    // call before it. lchown() changes a link and not the file it points to, so nothing outside
    // the folder changes hands.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        ::lchown(e.path().c_str(), 65534, 65534);
}

// SQLite makes its journal beside the database, so a folder without write permission is enough to
// stop a change. The test checks that commands which write say so and fail, while those which only
// show still work.
TEST_F(BadInput, ReadOnlyProfileFolderRefusesWritesAndStillShows) {
    auto prefix = as_unprivileged_user();
    if (!prefix) GTEST_SKIP() << "cannot run as an ordinary user (no setpriv or runuser)";
    const std::string manifest = std::string(MXD_SOURCE_DIR) + "/demo/library.tsv";
    // A copy inside the tour's folder is handed to nobody with the rest, so the import can read
    // its input and fails because of the profile alone. It has to be made before the ownership
    // changes.
    fs::copy_file(manifest, file("library.tsv"));
    give_to_nobody(t_.folder());
    // Gives the owner write permission back when the test body is left, also by an early return.
    // That is before the fixture's t_ is destroyed, as locals go first.
    struct writable_again {
        std::string folder;
        ~writable_again() { ::chmod(folder.c_str(), 0700); }
    } restore{t_.profile()};
    ::chmod(t_.profile().c_str(), 0500);
    // Puts the prefix before the host's own command line: as root that is, for example, setpriv
    // with its options and then the host; as an ordinary user the prefix is empty and the host
    // comes first.
    auto as_user = [&](const std::vector<std::string>& args, const std::string& stdin_text = "") {
        std::vector<std::string> argv = *prefix;
        for (const auto& a : t_.host_argv(args)) argv.push_back(a);
        e2e::run_options o;
        o.env = t_.env();
        o.stdin_text = stdin_text;
        return e2e::run_program(argv, o);
    };
    const std::string top = "'demo_user' Top Tracks";
    // `writes` picks the expected outcome: a refusal that mentions "read-only", or success with
    // some output.
    struct step {
        std::vector<std::string> args;
        bool writes;
    };
    // The writing steps come first, so the reading ones also show that the profile is still usable
    // after the refusals. `playlist show` at the end needs the very playlist that the `delete`
    // before it failed to remove.
    const step steps[] = {
        {{"library", "import", file("library.tsv")}, true},
        {{"prefs", "--set", "Tracks Feed Limit=20", "--apply"}, true},
        {{"run", "Last.fm Top Tracks/Top Tags/indie"}, true},
        {{"playlist", "delete", top}, true},
        {{"library", "stats"}, false},
        {{"library", "list", "--limit", "3"}, false},
        {{"playlists"}, false},
        {{"playlist", "show", top}, false},
        {{"settings"}, false},
        {{"info"}, false},
        {{"menu"}, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.args[0] + (s.args.size() > 1 ? " " + s.args[1] : ""));
        auto r = as_user(s.args);
        if (s.writes) {
            EXPECT_EQ(r.exit_code, 1) << r.err;
            EXPECT_TRUE(contains(r.err, "read-only")) << r.err;
        } else {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_FALSE(r.out.empty());
        }
        // Checked after the reading steps too: showing something must not change the profile.
        EXPECT_EQ(profile_dump(t_.profile()), before_);
    }
}

// A scan that lists the files it could not read and adds the others.
void expect_scan_lists_unreadable(tour& t, const std::vector<std::string>& argv_prefix,
                                  const fs::path& music, const std::vector<std::string>& bad,
                                  size_t good) {
    // An empty prefix runs the scan as the current user; otherwise it runs as the user the prefix
    // changes to.
    std::vector<std::string> argv = argv_prefix;
    for (const auto& a : t.host_argv({"library", "scan", music.string()})) argv.push_back(a);
    auto r = e2e::run_program(argv);
    // The scan itself succeeds: it reports what it could not read and adds what it could.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const auto& path : bad)
        EXPECT_TRUE(contains(r.err, "mixdrift-host: library scan: cannot read '" + path + "': "))
            << path << "\n" << r.err;
    // The totals are compared with the counts the caller expects. With one good file and five bad
    // ones the line must contain "1 added, 0 updated, 0 removed, 5 unreadable", so a bad file that
    // was silently passed over makes the check fail.
    EXPECT_TRUE(contains(r.out, std::to_string(good) + " added, 0 updated, 0 removed, " +
                                    std::to_string(bad.size()) + " unreadable"))
        << r.out;
    // Asks the library itself, in a second run, so the check does not rest on the scan's own
    // report.
    auto listed = t.host({"library", "list"});
    for (const auto& path : bad) EXPECT_FALSE(contains(listed.out, path + "\t")) << path;
}

// Five files are named like audio files but hold something else: a repeated byte, nothing, only
// the start of a tag, text, and part of a program. The scan has to name each one and go on to the
// next.
TEST_F(BadInput, CorruptAudioFilesAreListedAndLeftOut) {
    const fs::path music = fs::path(t_.folder()) / "music";
    fs::create_directories(music);
    std::vector<std::string> bad;
    // Writes the file and records its path together, so the list of expected complaints cannot
    // drift from what is in the folder.
    auto add = [&](const std::string& name, const std::string& bytes) {
        write_text((music / name).string(), bytes);
        bad.push_back((music / name).string());
    };
    add("corrupt.mp3", std::string(5000, '\x5a'));
    add("empty.flac", "");
    add("header only.mp3", "ID3");
    // Starts with the marker of an Ogg page, so looking at the first four bytes alone would take
    // it for audio.
    add("text.ogg", "OggS is how it starts, but this is text\n");
    // The first 65,536 bytes of the host program serve as real binary data that is no audio.
    std::ifstream elf(e2e::host_binary(), std::ios::binary);
    std::string program(64 * 1024, '\0');
    elf.read(program.data(), static_cast<std::streamsize>(program.size()));
    add("program.m4a", program);
    size_t good = 0;
    // The good file needs an encoder. Without one the test still runs, and then expects "0 added".
    if (test::have_audio_encoder()) {
        test::make_audio_file("ogg", music / "good.ogg");
        good = 1;
    }
    expect_scan_lists_unreadable(t_, {}, music, bad, good);
}

// As an ordinary user, a file and a folder without read permission are unreadable too.
TEST_F(BadInput, UnreadablePermissionsAreListedAndLeftOut) {
    // Root would read the locked file and folder in spite of their permissions, and the scan would
    // find nothing to complain about.
    auto prefix = as_unprivileged_user();
    if (!prefix) GTEST_SKIP() << "cannot run as an ordinary user (no setpriv or runuser)";
    if (!test::have_audio_encoder()) GTEST_SKIP() << "ffmpeg is not installed: no audio files";
    const fs::path music = fs::path(t_.folder()) / "music";
    fs::create_directories(music / "locked folder");
    // Three valid audio files, so whatever the scan reports is due to permissions and not to
    // content.
    test::make_audio_file("ogg", music / "good.ogg");
    test::make_audio_file("mp3", music / "locked folder" / "hidden.mp3");
    test::make_audio_file("flac", music / "no permission.flac");
    ::chmod((music / "no permission.flac").c_str(), 0);
    ::chmod((music / "locked folder").c_str(), 0);
    // Ownership changes after the permissions are taken away. Root can still walk into the locked
    // folder, and for an ordinary user the function returns before it would try. Owning a file
    // with mode 0 does not let nobody read it, because an owner is held to the owner's bits.
    give_to_nobody(t_.folder());
    // Without this an ordinary user could neither list nor empty the folder afterwards.
    struct readable_again {
        fs::path folder;
        ~readable_again() { ::chmod(folder.c_str(), 0700); }
    } restore{music / "locked folder"};
    // Two unreadable and one added: the locked folder counts once, under its own path, and the
    // file inside it appears in neither number because the scan cannot know of it.
    expect_scan_lists_unreadable(
        t_, *prefix, music,
        {(music / "no permission.flac").string(), (music / "locked folder").string()}, 1);
}

}  // namespace
}  // namespace mxd::reliability
