// `library import`: tracks from a tab-separated manifest (host/common/library/manifest_reader.h)
// instead of audio files. Tracks already in the library under the same path are replaced.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>

#include "host/common/library/manifest_reader.h"

namespace host {

class profile;

struct import_summary {
    size_t added = 0, updated = 0;
};

// All rows in one transaction: a bad row imports nothing. on_writing, when given, is called inside
// the transaction before the first row is written. Throws manifest_error, profile_error.
import_summary import_manifest(profile& prof, const std::filesystem::path& file,
                               const std::function<void()>& on_writing = {});

}  // namespace host
