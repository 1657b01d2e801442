// `mixdrift-host playlists sync ...`: which players get copies of the playlists.
#pragma once

#include <string>
#include <vector>

namespace host {

struct host_context;

// args: the words after "sync". Prints its own errors; returns an exit_code.
int run_playlists_sync(host_context& ctx, const std::vector<std::string>& args);

extern const char* const playlists_sync_help;

}  // namespace host
