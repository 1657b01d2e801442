// Replacing a file's whole content in one step, for every file the host writes for the user
// (XSPF saves, M3U8 exports).
#pragma once

#include <filesystem>
#include <string_view>

namespace host {

// Writes `bytes` to a new temporary file (unique name, O_EXCL) beside the file `target` finally
// names, flushes it and renames it over that file: the target is the old file or the whole new
// one, never a part. A symbolic link is written through (the link stays, its target gets the
// text); a replaced file keeps its mode, and its owner where permitted; a new one gets the mode
// of any new file. A target that is not a regular file (a folder, a FIFO, a device) is refused.
// Our temporaries beside it older than a day (left by a killed save, also "NAME.saving-N" of
// older versions) are removed. Throws std::runtime_error with the reason.
void replace_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace host
