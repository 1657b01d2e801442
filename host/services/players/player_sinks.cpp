/*
 * Builds the sinks that carry playlist copies to the configured players and hands them to the
 * playlists' sync. install_player_sinks loads the configuration, has configured_sinks make the
 * sinks, and moves each into the sync, which owns it from then on.
 */
#include "host/services/players/player_sinks.h"

#include <exception>
#include <memory>
#include <string>

#include "host/app/host_context.h"
#include "host/app/terminal_output.h"
#include "host/services/library/library_services.h"
#include "host/services/players/folder_sink.h"
#include "host/services/players/mpd_sink.h"
#include "host/services/players/player_config.h"
#include "host/services/playlists/playlist_services.h"
#include "host/services/playlists/playlist_sync.h"

namespace host {

std::vector<std::unique_ptr<playlist_sink>> configured_sinks(profile& prof, media_library& library,
                                                             const player_config& config) {
    std::vector<std::unique_ptr<playlist_sink>> sinks;
    if (config.folder_sync)
        sinks.push_back(std::make_unique<folder_sink>(prof, library, *config.folder_sync));
    // The switch alone is not enough: without any stored MPD settings there is nothing to build
    // the sink from, and it is left out silently.
    if (config.mpd_sync && config.mpd)
        sinks.push_back(std::make_unique<mpd_sink>(prof, library, *config.mpd));
    return sinks;
}

void install_player_sinks(host_context& ctx) {
    playlist_sync* sync = playlist_sync_of(ctx);
    media_library* library = library_of(ctx);
    // Both come from services installed earlier; if either is absent, no sinks are added and
    // nothing is reported.
    if (!sync || !library) return;
    player_config config;
    try {
        config = load_player_config(*ctx.prof);
    } catch (const std::exception& e) {
        host_message(std::string("mixdrift-host: cannot read which players get the playlists: ") +
                     e.what());
        // An unreadable configuration costs only the copies: the error is told and the host goes
        // on without sinks.
        return;
    }
    for (auto& sink : configured_sinks(*ctx.prof, *library, config)) sync->add_sink(std::move(sink));
}

}  // namespace host
