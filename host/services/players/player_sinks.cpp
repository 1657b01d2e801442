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

void install_player_sinks(host_context& ctx) {
    playlist_sync* sync = playlist_sync_of(ctx);
    media_library* library = library_of(ctx);
    if (!sync || !library) return;
    player_config config;
    try {
        config = load_player_config(*ctx.prof);
    } catch (const std::exception& e) {
        host_message(std::string("mixdrift-host: cannot read which players get the playlists: ") +
                     e.what());
        return;
    }
    if (config.folder_sync)
        sync->add_sink(std::make_unique<folder_sink>(*ctx.prof, *library, *config.folder_sync));
    if (config.mpd_sync && config.mpd)
        sync->add_sink(std::make_unique<mpd_sink>(*ctx.prof, *library, *config.mpd));
}

}  // namespace host
