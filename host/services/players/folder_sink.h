// The playlists as M3U files in one folder, for players that read a playlist folder (MPD's
// playlist_directory, a media server's import folder). Each file is replaced atomically; a file
// is only replaced or removed when the profile records that it wrote it.
#pragma once

#include "host/services/players/player_config.h"
#include "host/services/playlists/playlist_sink.h"

namespace host {

class media_library;
class profile;

class folder_sink final : public playlist_sink {
public:
    folder_sink(profile& prof, media_library& library, folder_sync_config config);

    std::string kind() const override { return "folder"; }
    std::string where() const override;
    void put(const playlist_snapshot& list) override;
    void drop(int64_t playlist_id) override;

private:
    std::string file_for(const playlist_snapshot& list, const std::string& current) const;
    std::string path_in_file(std::string_view path, size_t& outside) const;

    profile& prof_;
    media_library& library_;
    folder_sync_config config_;
};

}  // namespace host
