// The real host with the real module: loading, identity, profile, settings across runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "e2e_support/process.h"
#include "support/standin.h"

namespace mxd::e2e {
namespace {

// Starts the real host as a child process for each step and judges its exit code, its two output
// streams and the files it leaves in a temporary folder. host() puts the profile option ahead of a
// command's own arguments, while tests that need a particular module file build the whole argument
// list themselves. Runs share nothing but the profile folder, so a value seen in a later run must
// have been stored there. The exit codes expected are 0 for success, 1 for a refused profile and 2
// for a bad command line.
run_result host(const std::string& profile, std::vector<std::string> args,
                const run_options& o = {}) {
    std::vector<std::string> argv = {host_binary(), "--profile", profile};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, o);
}

// A plain, case-sensitive substring search. Expected texts therefore often end in a line end:
// without it "cfg_tracks_feed_limit: 500" would also be found in a line that says 5000.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(HostBasics, ModuleExportsExactlyOneEntry) {
    auto r = run_program({"/usr/bin/nm", "-D", "--defined-only", module_binary()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // nm prints one line per symbol, so any further symbol the module exports, even by accident,
    // makes this fail.
    EXPECT_EQ(lines_of(r.out).size(), 1u) << r.out;
    // The capital T marks a global symbol in the code section, that is, a function other programs
    // can link to.
    EXPECT_TRUE(contains(r.out, " T foobar2000_get_interface")) << r.out;
}

TEST(HostBasics, InfoShowsIdentityAndKeepsSecretsOut) {
    temp_dir dir;
    std::string profile = dir.path() + "/profile";
    run_options o;
    // The value has to be reported as set, along with where it came from, but must not itself be
    // printed.
    o.env["MIXDRIFT_SIGNING_SECRET"] = "0123456789abcdef0123456789abcdef";
    auto r = host(profile, {"info"}, o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "component: Mixdrift\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "version: 2010-10-16\n"));
    EXPECT_TRUE(contains(r.out, "file name: foo_mixdrift.dll\n"));
    EXPECT_TRUE(contains(r.out, "installation check: ok\n"));
    EXPECT_TRUE(contains(r.out, "signing secret: set (environment)\n"));
    EXPECT_FALSE(contains(r.out + r.err, "0123456789abcdef0123456789abcdef"));

    struct stat st;
    ASSERT_EQ(stat(profile.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions. The folder did
    // not exist before the run, so these are the rights the host gave it: the owner's alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((profile + "/profile.sqlite").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// What info says about foo_mixdrift.conf: where it is, the endpoint in use, keys that are set but
// malformed, and names it does not know (with the nearest known one); never a key itself.
TEST(HostBasics, InfoChecksTheConfigurationFile) {
    temp_dir dir;
    const std::string module = dir.path() + "/foo_mixdrift.dll";
    // The configuration file is expected beside the module, so the module is copied to a folder
    // where the test can write one.
    std::filesystem::copy_file(module_binary(), module);
    const std::string conf = dir.path() + "/foo_mixdrift.conf";
    const std::string secret = "0123456789abcdef0123456789abcdef";
    {
        // The inner block closes the stream, which puts the text on disk before the host reads it.
        std::ofstream out(conf);
        // The lines each test something different: apikey lacks the underscore, the quotes make
        // the signing key 34 characters long instead of 32, and the endpoint carries a login and a
        // trailing slash. Neither apikey nor API_KEY is a known name, so the feed key must still
        // count as not set.
        out << "# test\napikey = " << secret << "\nsigning_api_key = \"" << secret << "\"\n"
            << "signing_secret = " << secret << "\nendpoint_base = http://user:pw@127.0.0.1:8080/\n"
            << "API_KEY = " << secret << "\n";  // names are exact; the likeliest slip is their case
    }
    ::chmod(conf.c_str(), 0600);
    run_options o;
    // A variable left over from the tester's shell could supply a value that this test expects
    // from the file or expects to be absent.
    o.unset_env = {"MIXDRIFT_ENDPOINT_BASE", "MIXDRIFT_API_KEY", "MIXDRIFT_SIGNING_API_KEY",
                   "MIXDRIFT_SIGNING_SECRET"};
    auto r = run_program({host_binary(), "--profile", dir.path() + "/p", "--module", module, "info"}, o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const std::string& line : {
             "configuration file: " + conf + "\n",
             std::string("endpoint base: http://***@127.0.0.1:8080 (configuration file)\n"),
             std::string("feed API key: not set\n"),
             std::string("signing API key: set (configuration file) but malformed (32 lower-case "
                         "hex digits expected; quotes are part of the value, remove them)\n"),
             std::string("signing secret: set (configuration file)\n"),
         })
        EXPECT_TRUE(contains(r.out, line)) << line << r.out;
    EXPECT_TRUE(contains(r.err, "mixdrift-host: foo_mixdrift.conf: unknown key 'apikey' (did you "
                                "mean 'api_key'?)"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "mixdrift-host: foo_mixdrift.conf: unknown key 'API_KEY' (did you "
                                "mean 'api_key'?)"))
        << r.err;
    // Holds for the values under unknown names and for the malformed key as well, in both streams.
    EXPECT_FALSE(contains(r.out + r.err, secret));
    EXPECT_FALSE(contains(r.out + r.err, "pw@"));

    // With the file gone its expected path is still printed, now marked (none), and the endpoint
    // must name the environment as its source.
    std::filesystem::remove(conf);
    o.env["MIXDRIFT_ENDPOINT_BASE"] = "http://127.0.0.1:9";
    r = run_program({host_binary(), "--profile", dir.path() + "/p", "--module", module, "info"}, o);
    EXPECT_TRUE(contains(r.out, "configuration file: " + conf + " (none)\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "endpoint base: http://127.0.0.1:9 (environment)\n")) << r.out;

    r = run_program({host_binary(), "--module", module, "--version"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "mixdrift-host ")) << r.out;
    EXPECT_TRUE(contains(r.out, "Mixdrift 2010-10-16 (" + module + ")\n")) << r.out;
}

TEST(HostBasics, QuietScanTellsOnlyWhatFailed) {
    temp_dir dir;
    const std::string music = dir.path() + "/music";
    std::filesystem::create_directories(music);
    const std::string profile = dir.path() + "/p";
    // An existing but empty folder is a successful scan: progress goes to stderr and the totals to
    // stdout.
    auto loud = host(profile, {"library", "scan", music});
    EXPECT_EQ(loud.exit_code, 0) << loud.err;
    EXPECT_TRUE(contains(loud.err, "audio files found")) << loud.err;
    EXPECT_TRUE(contains(loud.out, "0 added")) << loud.out;
    auto quiet = host(profile, {"library", "scan", "--quiet", music});
    EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
    // Joining the streams checks with one comparison that both are empty.
    EXPECT_EQ(quiet.out + quiet.err, "");
    // --quiet must not swallow a failure: a folder that does not exist still gives a message and a
    // non-zero exit code.
    auto missing = host(profile, {"library", "scan", "--quiet", dir.path() + "/nowhere"});
    EXPECT_NE(missing.exit_code, 0);
    EXPECT_NE(missing.err, "");
}

TEST(HostBasics, MisnamedModuleIsReportedAndRunsCleanly) {
    temp_dir dir;
    // The name differs from the required one only in the case of two letters, so the name check
    // has to be case-sensitive. The info command still exits with 0, since it reports the problem
    // rather than failing on it.
    std::string misnamed = dir.path() + "/Foo_Mixdrift.dll";
    std::filesystem::copy_file(module_binary(), misnamed);
    auto r = run_program({host_binary(), "--profile", dir.path() + "/p", "--module", misnamed, "info"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "installation check: failed (the file must be named 'foo_mixdrift.dll')"))
        << r.out;
    EXPECT_TRUE(contains(r.err, "must be named 'foo_mixdrift.dll'")) << r.err;
}

TEST(HostBasics, SettingsDefaultsAndPersistence) {
    temp_dir dir;
    std::string profile = dir.path() + "/p";
    // The profile does not exist yet, so this run prints the built-in defaults.
    auto first = host(profile, {"settings"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_TRUE(contains(first.out, "cfg_lastfm_user: 'your_user_name'\n")) << first.out;
    EXPECT_TRUE(contains(first.out, "cfg_lastfm_password: not set\n"));
    EXPECT_TRUE(contains(first.out, "cfg_tracks_feed_limit: 500\n"));
    EXPECT_TRUE(contains(first.out, "custom_tags_list: 73 items\n"));
    EXPECT_TRUE(contains(first.out, "top_tags_list: 0 items\n"));

    // Applied in one run, read back in the next.
    test::standin_files files;
    files.add_fixture("tag.getTopTags", "index",
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\"><toptags>"
                      "<tag><name>rock</name></tag><tag><name>jazz</name></tag></toptags></lfm>");
    test::standin_process standin({"--fixtures", files.fixtures_dir()});
    run_options o;
    o.env["MIXDRIFT_ENDPOINT_BASE"] = standin.base_url();
    o.env["MIXDRIFT_API_KEY"] = "0123456789abcdef0123456789abcdef";
    // Applying also fetches the tag list: the two tags of the fixture become the two items of
    // top_tags_list, while the 73 custom tags must stay as they were.
    auto applied = host(profile, {"prefs", "--set", "Last.fm User=alice", "--set",
                                  "Tracks Feed Limit=1000", "--apply"}, o);
    ASSERT_EQ(applied.exit_code, 0) << applied.err;
    // Run without the endpoint and key, so what it prints comes from the profile and not from the
    // service.
    auto second = host(profile, {"settings"});
    ASSERT_EQ(second.exit_code, 0) << second.err;
    EXPECT_TRUE(contains(second.out, "cfg_lastfm_user: 'alice'\n")) << second.out;
    EXPECT_TRUE(contains(second.out, "cfg_tracks_feed_limit: 1000\n"));
    EXPECT_TRUE(contains(second.out, "top_tags_list: 2 items\n"));
    EXPECT_TRUE(contains(second.out, "custom_tags_list: 73 items\n"));
}

TEST(HostBasics, BadCommandLinesGiveUsage) {
    temp_dir dir;
    // In turn: no command, an unknown command, an unknown option and a surplus argument. The first
    // element spells out its type because the braced ones after it have none from which the list's
    // element type could be deduced.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"no-such-command"},
                                          {"--no-such-option", "info"}, {"info", "extra"}}) {
        auto r = host(dir.path() + "/p", args);
        EXPECT_EQ(r.exit_code, 2) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(r.err.empty());
    }
    // Help that was asked for is a success and goes to stdout, unlike the usage errors above,
    // which write to stderr.
    auto help = host(dir.path() + "/p", {"menu", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(contains(help.out, "Usage: mixdrift-host menu"));
}

TEST(HostBasics, ForeignProfileIsRefusedAndKept) {
    temp_dir dir;
    std::string profile = dir.path() + "/p";
    std::filesystem::create_directories(profile);
    // Gives the folder the same owner-only rights the host sets, so that the content of the file
    // is what is left to object to.
    std::filesystem::permissions(profile, std::filesystem::perms::owner_all);
    {
        std::ofstream f(profile + "/profile.sqlite");
        f << "not a database at all";
    }
    auto r = host(profile, {"settings"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(r.err.empty());
    std::ifstream f(profile + "/profile.sqlite");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The refused file must keep its exact bytes and not be replaced by a new, empty database.
    EXPECT_EQ(text, "not a database at all");
}

}  // namespace
}  // namespace mxd::e2e
