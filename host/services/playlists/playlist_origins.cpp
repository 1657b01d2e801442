/*
 * Stores in the profile which command made a playlist and when, and reads these records back. The
 * kind is kept as a word in the table and mapped to and from the enum here, so the writing and
 * reading sides must agree on the two constants. Times are whole seconds since 1970 and become
 * text only in utc_time_text.
 */
#include "host/services/playlists/playlist_origins.h"

#include <ctime>

#include "host/profile/profile.h"
#include "host/sqlite/statement.h"

namespace host {

namespace {

constexpr const char* menu_kind = "menu";
constexpr const char* context_kind = "context";

}  // namespace

void record_origin(profile& prof, const std::vector<int64_t>& playlist_ids,
                   const playlist_origin& origin) {
    // Taken once before the loop, so all playlists filled by one command carry the same time.
    const auto now = static_cast<int64_t>(std::time(nullptr));
    prof.write([&](sqlite::database& db) {
        // A playlist removed meanwhile has no row to refer to: nothing is recorded for it.
        auto s = db.prepare(
            "INSERT OR REPLACE INTO playlist_origins (playlist_id, kind, command, argument, "
            "made_at, shown) SELECT id, ?, ?, ?, ?, ? FROM playlists WHERE id = ?");
        // One prepared statement serves every id; all six parameters are bound again on each pass,
        // and the rows are written in a single prof.write.
        for (int64_t id : playlist_ids)
            s.bind(1, std::string_view(origin.type == playlist_origin::kind::menu_command
                                           ? menu_kind
                                           : context_kind))
                .bind(2, origin.guid)
                .bind(3, origin.argument)
                .bind(4, now)
                .bind(5, origin.shown)
                .bind(6, id)
                .run();
    });
}

std::vector<recorded_origin> recorded_origins(profile& prof) {
    // A NULL argument is read as "", so callers see one form of "no argument".
    auto s = prof.db().prepare(
        "SELECT playlist_id, kind, command, coalesce(argument, ''), made_at, shown "
        "FROM playlist_origins ORDER BY playlist_id");
    std::vector<recorded_origin> out;
    while (s.step()) {
        recorded_origin r;
        r.playlist_id = s.column_int(0);
        // Any word other than "context" is read as a menu command.
        r.origin.type = s.column_text(1) == context_kind ? playlist_origin::kind::context_item
                                                         : playlist_origin::kind::menu_command;
        r.origin.guid = s.column_text(2);
        r.origin.argument = s.column_text(3);
        r.made_at = s.column_int(4);
        r.origin.shown = s.column_text(5);
        out.push_back(std::move(r));
    }
    return out;
}

std::string utc_time_text(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    char buf[32] = "";
    // If the time cannot be broken down, buf keeps its empty string and "" is returned. For 0
    // seconds the text is "1970-01-01T00:00:00Z", 20 characters.
    if (gmtime_r(&t, &tm)) std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace host
