#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "host/profile/profile.h"
#include "host/sqlite/database.h"
#include "host/sqlite/statement.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using mxd::test::read_file;
using mxd::test::temp_folder;
using mxd::test::write_file;

mode_t mode_of(const fs::path& p) {
    struct stat st{};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

class umask_scope {
public:
    explicit umask_scope(mode_t m) : old_(::umask(m)) {}
    ~umask_scope() { ::umask(old_); }

private:
    mode_t old_;
};

TEST(Profile, CreatesFolderAndDatabaseForTheOwnerOnly) {
    temp_folder tmp;
    umask_scope open_umask(0);  // the modes must not depend on the caller's umask
    std::string error;
    auto dir = tmp / "a/b/mixdrift";
    auto p = host::profile::open(dir, error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(mode_of(tmp / "a"), 0700u);
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(mode_of(dir / "profile.sqlite"), 0600u);
    EXPECT_EQ(p->dir(), dir);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"profile.sqlite"});
}

TEST(Profile, SettingsSurviveReopening) {
    temp_folder tmp;
    std::string error;
    const std::string stream("\x01\x00\xffsettings\x00tail", 15);
    {
        auto p = host::profile::open(tmp.path(), error);
        ASSERT_TRUE(p) << error;
        EXPECT_FALSE(p->load_settings());
        p->save_settings("first");
        p->save_settings(stream);
    }
    auto p = host::profile::open(tmp.path(), error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->load_settings(), stream);
    p->save_settings("");
    EXPECT_EQ(p->load_settings(), std::string());  // stored, though empty
}

TEST(Profile, FailedWriteKeepsNothing) {
    temp_folder tmp;
    std::string error;
    auto p = host::profile::open(tmp.path(), error);
    ASSERT_TRUE(p) << error;
    p->save_settings("kept");
    EXPECT_THROW(p->write([](host::sqlite::database& db) {
        db.exec("UPDATE settings SET stream = 'lost'");
        db.exec("INSERT INTO tracks (path, size, mtime_ns, length) VALUES ('/a', 1, 0, 1)");
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(p->load_settings(), "kept");
    auto count = p->db().prepare("SELECT count(*) FROM tracks");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.column_int(0), 0);
    // A statement SQLite refuses is a profile_error and rolls back as well.
    EXPECT_THROW(p->write([](host::sqlite::database& db) {
        db.exec("UPDATE settings SET stream = 'lost'");
        db.exec("INSERT INTO track_tags VALUES (999, 'title', 0, 'x')");  // no such track
    }),
                 host::profile_error);
    EXPECT_EQ(p->load_settings(), "kept");
}

// Files that are not ours: each is refused and left exactly as it was, with nothing added.
TEST(Profile, RefusesFilesThatAreNotProfilesAndLeavesThemAlone) {
    auto make_sqlite = [](const fs::path& f, const char* sql) {
        host::sqlite::database db(f, host::sqlite::database::mode::read_write_create);
        db.exec(sql);
    };
    struct foreign_case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* message;
    };
    const foreign_case cases[] = {
        {"text file", [](const fs::path& f) { write_file(f, "just some notes\n"); },
         "is not a Mixdrift profile"},
        {"empty file", [](const fs::path& f) { write_file(f, ""); }, "is not a Mixdrift profile"},
        {"foreign database",
         [&](const fs::path& f) { make_sqlite(f, "CREATE TABLE songs (x); INSERT INTO songs VALUES (1)"); },
         "is not a Mixdrift profile"},
        {"database of another application id",
         [&](const fs::path& f) { make_sqlite(f, "PRAGMA application_id = 42; CREATE TABLE t (x)"); },
         "is not a Mixdrift profile"},
        {"profile of a newer program",
         [&](const fs::path& f) {
             make_sqlite(f, "PRAGMA application_id = 1297630288; PRAGMA user_version = 99; "
                            "CREATE TABLE future (x)");
         },
         "newer mixdrift-host"},
    };
    for (const auto& c : cases) {
        temp_folder tmp;
        auto file = tmp / "profile.sqlite";
        c.make(file);
        const std::string before = read_file(file);
        const auto mode_before = mode_of(file);
        std::string error;
        EXPECT_FALSE(host::profile::open(tmp.path(), error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(file.string()), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(read_file(file), before) << c.what;
        EXPECT_EQ(mode_of(file), mode_before) << c.what;
        EXPECT_EQ(names_in(tmp.path()), std::set<std::string>{"profile.sqlite"}) << c.what;
    }
}

TEST(Profile, ReadOnlyFolderReadsButRefusesWritesClearly) {
    temp_folder tmp;
    std::string outcome = mxd::test::run_unprivileged(tmp.path(), [&]() -> std::string {
        auto dir = tmp / "profile";
        std::string error;
        {
            auto p = host::profile::open(dir, error);
            if (!p) return "create: " + error;
            p->save_settings("stored");
        }
        if (::chmod(dir.c_str(), 0500) != 0) return "chmod failed";
        auto p = host::profile::open(dir, error);
        if (!p) return "reopen: " + error;
        if (p->load_settings() != "stored") return "settings not read back";
        try {
            p->save_settings("new");
            return "a write to a read-only folder succeeded";
        } catch (const host::profile_error& e) {
            if (std::string(e.what()).find("read-only") == std::string::npos)
                return std::string("unclear message: ") + e.what();
        }
        if (p->load_settings() != "stored") return "settings changed";
        // A profile that does not exist yet cannot be made there.
        if (host::profile::open(dir / "inner", error)) return "created in a read-only folder";
        if (error.find("Permission denied") == std::string::npos) return "unclear: " + error;
        return "";
    });
    EXPECT_EQ(outcome, "");
}

}  // namespace
