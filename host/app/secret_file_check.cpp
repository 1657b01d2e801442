/*
 * Builds one warning string when a group or other read bit meets a non-empty signing_secret in the
 * conf file; every other case gives nullopt.
 */
#include "host/app/secret_file_check.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "sdk/conf_text.h"

namespace host {

std::optional<std::string> exposed_secret_warning(const std::filesystem::path& conf) {
    struct stat st {};
    if (::stat(conf.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // The mode is tested before the file is opened: 0600 stops here, while 0640 goes on to the
    // parse.
    if ((st.st_mode & (S_IRGRP | S_IROTH)) == 0) return std::nullopt;
    std::ifstream in(conf, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    bool holds_secret = false;
    for (const auto& [name, value] : mxd::parse_conf_text(text.str()))
        holds_secret = holds_secret || (name == "signing_secret" && !value.empty());
    if (!holds_secret) return std::nullopt;
    const std::string path = conf.string();
    return "mixdrift-host: warning: '" + path + "' holds the signing secret and other users can " +
           "read it; make it private with: chmod 600 '" + path + "'";
}

}  // namespace host
