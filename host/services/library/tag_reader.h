// Reads a file's tags and length with TagLib. Safe to call from several threads at once.
#pragma once

#include <string>
#include <vector>

#include "host/common/library/track_record.h"

namespace host {

struct tag_read {
    bool ok = false;
    // When !ok, why the file says nothing about itself, so that its track stays: the host could
    // not read it (out of file descriptors or memory, an I/O error), or may not. Otherwise the
    // file is gone or not audio.
    bool host_error = false;
    bool no_permission = false;
    std::string reason;  // why the file is unreadable, when !ok
    double length = 0;   // seconds
    std::vector<std::pair<std::string, std::string>> tags;  // lower-case field names
};

tag_read read_tags(const std::string& path);

// File name extensions TagLib reads, in lower case without the dot ("mp3", "flac", ...).
const std::vector<std::string>& readable_extensions();

}  // namespace host
