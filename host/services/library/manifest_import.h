// `library import`: tracks from a tab-separated manifest instead of audio files.
//
// The first line names the columns. path (an absolute file path), size (bytes) and length
// (seconds, may have a fraction) are required; every other column is a tag field of that name
// (a name given twice gives a second value). An empty cell leaves the field out. The files need
// not exist. Tracks already in the library under the same path are replaced.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace host {

class profile;

// A manifest that cannot be imported; what() is "FILE:LINE: reason".
class manifest_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct import_summary {
    size_t added = 0, updated = 0;
};

// All rows in one transaction: a bad row imports nothing. on_writing, when given, is called inside
// the transaction before the first row is written. Throws manifest_error, profile_error.
import_summary import_manifest(profile& prof, const std::filesystem::path& file,
                               const std::function<void()>& on_writing = {});

}  // namespace host
