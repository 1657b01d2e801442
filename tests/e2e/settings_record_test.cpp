// Damaged settings records in a real profile, through the real host: a password length no one
// types, a number of the wrong size, and a stream an earlier version stored that cannot be read.
// Each is said plainly and kept, and `settings --reset-stored` sets them aside for the defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support/process.h"

namespace mxd::e2e {
namespace {

// Damages a real profile by writing to its database with the sqlite3 program, then runs the host
// on it and reads the rows back. The fixture's first host run prepares the database, and the tests
// then alternate between SQL and host commands on the same file. They check that a damaged value
// gets a usable substitute on screen while the stored bytes stay as they were, until a reset moves
// them to a backup table.
const std::string length_guid = "{E967267C-7C2E-4E36-A0D7-1C4FED64FE1E}";
const std::string digest_guid = "{3A9E2774-9C71-4DDE-841D-211532D1B13E}";
const std::string tracks_limit_guid = "{A8DAE287-113E-4AA8-9DDB-58EF64B3C165}";
const std::string hint =
    "; 'mixdrift-host settings --reset-stored' sets them aside and starts from the defaults";

class SettingsRecord : public ::testing::Test {
protected:
    run_result host(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {host_binary(), "--profile", profile_};
        argv.insert(argv.end(), args.begin(), args.end());
        run_options o;
        o.env["MIXDRIFT_API_KEY"] = "0123456789abcdef0123456789abcdef";
        o.env["MIXDRIFT_ENDPOINT_BASE"] = "http://127.0.0.1:9";  // nothing listens: no top tags
        return run_program(argv, o);
    }
    // What sqlite3 prints for the statements on the profile's database.
    std::string sql(const std::string& statements) {
        auto r = run_program({"/usr/bin/sqlite3", profile_ + "/profile.sqlite", statements});
        EXPECT_EQ(r.exit_code, 0) << statements << "\n" << r.err;
        return r.out;
    }
    // The tests insert into setting_values without creating it, so a host run has to come first
    // and leave the table in the database.
    void SetUp() override { ASSERT_EQ(host({"settings"}).exit_code, 0); }

    temp_dir dir_;
    // Built from dir_, which must therefore stay declared above it.
    std::string profile_ = dir_.path() + "/profile";
};

TEST_F(SettingsRecord, PasswordLengthNoOneTypesShowsTheBoundAndKeepsTheDigest) {
    const std::string digest_hex = "3031323334353637383961626364656630313233343536373839616263646566";
    // The length is stored as four bytes with all bits set. The page is expected to show 1024
    // characters in its place.
    sql("INSERT OR REPLACE INTO setting_values VALUES ('" + length_guid + "', X'FFFFFFFF'), ('" +
        digest_guid + "', X'" + digest_hex + "')");
    auto shown = host({"prefs"});
    EXPECT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_NE(shown.out.find("Last.fm Password :                      1024 characters\n"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("state: shows the stored settings"), std::string::npos) << shown.out;

    // Changes the user alone. The bounded length on the page must not be taken for a newly typed
    // password, which would overwrite both rows.
    auto applied = host({"prefs", "--set", "Last.fm User=bob", "--apply"});
    EXPECT_EQ(applied.exit_code, 0) << applied.err;
    EXPECT_EQ(applied.out.find("new password stored"), std::string::npos) << applied.out;
    // Sorting by guid puts the digest first, since "{3A" comes before "{E9". Both values must come
    // back byte for byte.
    EXPECT_EQ(sql("SELECT hex(value) FROM setting_values WHERE guid IN ('" + length_guid + "', '" +
                  digest_guid + "') ORDER BY guid"),
              digest_hex + "\nFFFFFFFF\n");
}

TEST_F(SettingsRecord, DamagedRecordsAreNamedKeptAndSetAsideOnRequest) {
    // The limit gets three bytes, a size that does not fit the number. The table for the old
    // stream is created by hand, with one two-byte stream in it.
    sql("INSERT OR REPLACE INTO setting_values VALUES ('" + tracks_limit_guid + "', X'0A0000');"
        "CREATE TABLE settings_unreadable (id INTEGER PRIMARY KEY, stream BLOB NOT NULL);"
        "INSERT INTO settings_unreadable VALUES (1, X'0102')");
    const std::vector<std::string> warnings = {
        "mixdrift-host: the stored setting cfg_tracks_feed_limit cannot be read: its default is "
        "used, and the stored value is kept" + hint,
        "mixdrift-host: settings stored by an earlier version cannot be read: they are kept aside "
        "in the profile" + hint};
    struct step {
        std::vector<std::string> args;
        const char* shown;
    };
    const step steps[] = {
        {{"settings"}, "cfg_tracks_feed_limit: 500\n"},
        // Applying the defaults changes no setting the module holds: the damaged one stays.
        {{"prefs", "--reset", "--apply"}, "applied\n"},
        {{"menu"}, "Last.fm Top Tracks/"},
    };
    for (const step& s : steps) {
        auto r = host(s.args);
        EXPECT_EQ(r.exit_code, 0) << s.args[0] << "\n" << r.err;
        // The same two warnings in the same order on each run: reporting the damage does not clear
        // it, and nothing else may appear on stderr.
        EXPECT_EQ(lines_of(r.err), warnings) << s.args[0];
        EXPECT_NE(r.out.find(s.shown), std::string::npos) << s.args[0] << "\n" << r.out;
    }
    // Read after the preferences were reset and applied, so the damaged bytes have survived that
    // too.
    EXPECT_EQ(sql("SELECT hex(value) FROM setting_values WHERE guid = '" + tracks_limit_guid + "'"),
              "0A0000\n");

    auto reset = host({"settings", "--reset-stored"});
    EXPECT_EQ(reset.exit_code, 0) << reset.err;
    // The two rows are the damaged limit and the unreadable stream.
    EXPECT_EQ(reset.out,
              "the stored settings were set aside (2 rows in the profile's settings_backup table); "
              "the defaults are used from now on\n");
    auto after = host({"settings"});
    EXPECT_EQ(after.err, "");
    EXPECT_NE(after.out.find("cfg_tracks_feed_limit: 500\n"), std::string::npos);
    // The three queries print in turn: no stored values left, no settings_unreadable table left,
    // and the two backup rows in id order. The stream has no guid, so ifnull prints "-" for it,
    // giving "-|0102".
    EXPECT_EQ(sql("SELECT count(*) FROM setting_values; SELECT count(*) FROM sqlite_master WHERE "
                  "name = 'settings_unreadable'; SELECT ifnull(guid, '-'), hex(value) FROM "
                  "settings_backup WHERE guid IS NULL OR guid = '" + tracks_limit_guid +
                  "' ORDER BY id"),
              "0\n0\n" + tracks_limit_guid + "|0A0000\n-|0102\n");
}

}  // namespace
}  // namespace mxd::e2e
