// Where the shared real-world samples are: $MIXDRIFT_TESTDATA, else the build's default.
// Returns "" when the folder is absent, so tests can skip with a message.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string testdata_dir() {
    std::string dir;
    if (const char* env = std::getenv("MIXDRIFT_TESTDATA"); env != nullptr && *env != '\0') {
        dir = env;
    } else {
#ifdef MXD_TESTDATA_DEFAULT
        dir = MXD_TESTDATA_DEFAULT;
#endif
    }
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return {};
    return dir;
}
