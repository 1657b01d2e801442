/*
 * Loads and saves the player settings as rows of the profile's meta table, one text value per key.
 * The presence of a row carries meaning: folder sync is on when its folder row exists, and MPD
 * settings exist when the address or the root row does. Each save function makes its changes
 * inside a single prof.write call, and load_player_config turns the rows back into the structs.
 */
#include "host/services/players/player_config.h"

#include <string_view>

#include "host/profile/profile.h"
#include "host/sqlite/statement.h"

namespace host {

namespace {

constexpr const char* folder_key = "sync_folder";
constexpr const char* relative_key = "sync_relative_to";
constexpr const char* format_key = "sync_format";
constexpr const char* mpd_sync_key = "sync_mpd";
constexpr const char* mpd_address_key = "mpd_address";
constexpr const char* mpd_root_key = "mpd_music_root";

// An absent row gives nullopt and a stored empty value gives "", a difference load_player_config
// depends on.
std::optional<std::string> read(sqlite::database& db, const char* key) {
    auto s = db.prepare("SELECT value FROM meta WHERE key = ?");
    s.bind(1, std::string_view(key));
    if (!s.step()) return std::nullopt;
    return std::string(s.column_text(0));
}

void put(sqlite::database& db, const char* key, std::string_view value) {
    db.prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)")
        .bind(1, std::string_view(key))
        .bind(2, value)
        .run();
}

void erase(sqlite::database& db, const char* key) {
    db.prepare("DELETE FROM meta WHERE key = ?").bind(1, std::string_view(key)).run();
}

}  // namespace

const char* extension_of(playlist_file_format format) {
    return format == playlist_file_format::m3u ? "m3u" : "m3u8";
}

player_config load_player_config(profile& prof) {
    auto& db = prof.db();
    player_config c;
    if (auto folder = read(db, folder_key)) {
        folder_sync_config f;
        f.folder = *folder;
        f.relative_to = read(db, relative_key).value_or("");
        // A missing row compares unequal to "m3u", so it gives m3u8 just as any other value does.
        f.format = read(db, format_key) == "m3u" ? playlist_file_format::m3u
                                                 : playlist_file_format::m3u8;
        c.folder_sync = f;
    }
    c.mpd_sync = read(db, mpd_sync_key) == "on";
    auto address = read(db, mpd_address_key);
    auto root = read(db, mpd_root_key);
    // save_mpd_config writes both rows even for empty values, so once it has run `mpd` is set,
    // possibly holding empty strings.
    if (address || root) c.mpd = mpd_config{address.value_or(""), root.value_or("")};
    return c;
}

void save_folder_sync(profile& prof, const std::optional<folder_sync_config>& sync) {
    prof.write([&](sqlite::database& db) {
        if (!sync) {
            // Removing the folder row alone would switch the sync off; the other two go with it so
            // that no unused settings stay behind.
            for (const char* key : {folder_key, relative_key, format_key}) erase(db, key);
            return;
        }
        put(db, folder_key, sync->folder);
        put(db, relative_key, sync->relative_to);
        put(db, format_key, extension_of(sync->format));
    });
}

void save_mpd_config(profile& prof, const mpd_config& mpd) {
    prof.write([&](sqlite::database& db) {
        put(db, mpd_address_key, mpd.address);
        put(db, mpd_root_key, mpd.music_root);
    });
}

// Only the switch changes. The address and music root stay stored, so turning the sync on again
// does not need them anew.
void save_mpd_sync(profile& prof, bool on) {
    prof.write([&](sqlite::database& db) {
        if (on)
            put(db, mpd_sync_key, "on");
        else
            erase(db, mpd_sync_key);
    });
}

}  // namespace host
