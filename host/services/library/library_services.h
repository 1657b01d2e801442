// The media library as the module sees it: the metadb (its lock) and the library_manager.
#pragma once

namespace host {

struct host_context;
class media_library;

// Loads the tracks from ctx.prof and offers the metadb and library_manager services. Call it
// from install_host_services, after the profile is open. Throws sqlite::error when the tracks
// cannot be read.
void install_library(host_context& ctx);

// The library that install_library set up, or null when it was not installed.
media_library* library_of(host_context& ctx);

}  // namespace host
