// A foo_mixdrift.conf that holds the signing secret and other users can read is named once per
// command, with the chmod that makes it private; a private file, or one without a secret, is not.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e_support/process.h"

namespace mxd::e2e {
namespace {

// Copies the module into a temporary directory, puts a configuration file beside it, and runs two
// host commands for each combination of file text and permissions. The table covers a secret that
// group or others can read, a secret private to its owner, and files that set no secret. The
// expected warning is built from the file's path, so its wording and the suggested command are
// both checked.
TEST(SecretFile, ReadableBySomeoneElseIsNamedOncePerCommand) {
    temp_dir dir;
    const std::string module = dir.path() + "/foo_mixdrift.dll";
    const std::string conf = dir.path() + "/foo_mixdrift.conf";
    std::filesystem::copy_file(module_binary(), module);
    const std::string warning = "mixdrift-host: warning: '" + conf +
                                "' holds the signing secret and other users can read it; make it "
                                "private with: chmod 600 '" + conf + "'";
    struct row {
        const char* text;
        mode_t mode;
        bool warned;
    };
    const std::string secret = "signing_secret = c451ce71928e4d11d6dff6b94218fea5\n";
    // 0640 opens the file to the group alone and 0604 to others alone, so either read bit is
    // enough for the warning.
    const row rows[] = {
        {secret.c_str(), 0644, true},
        {secret.c_str(), 0640, true},
        {secret.c_str(), 0604, true},
        {secret.c_str(), 0600, false},
        {secret.c_str(), 0400, false},
        {"api_key = 0123456789abcdef0123456789abcdef\n", 0644, false},
        {"# signing_secret = old\nsigning_secret =\n", 0644, false},
    };
    for (const row& r : rows) {
        std::ofstream(conf, std::ios::trunc) << r.text;
        ASSERT_EQ(::chmod(conf.c_str(), r.mode), 0);
        for (const char* command : {"info", "settings"}) {
            auto result = run_program(
                {host_binary(), "--module", module, "--profile", dir.path() + "/p", command});
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(r.mode));
            SCOPED_TRACE(std::string(command) + " with mode " + mode + ": " + r.text);
            EXPECT_EQ(result.exit_code, 0) << result.err;
            // Comparing the whole list rules out a repeated warning as well as any other line on
            // stderr.
            EXPECT_EQ(lines_of(result.err),
                      r.warned ? std::vector<std::string>{warning} : std::vector<std::string>{});
            EXPECT_EQ(result.out.find("c451ce71928e4d11d6dff6b94218fea5"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace mxd::e2e
