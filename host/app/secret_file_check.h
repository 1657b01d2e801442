// Whether the deployment file beside the module shows its signing secret to other users.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace host {

// The warning for a foo_mixdrift.conf at `conf` that holds a signing secret and is readable by
// its group or by others; nullopt when there is no such file or it is private.
std::optional<std::string> exposed_secret_warning(const std::filesystem::path& conf);

}  // namespace host
