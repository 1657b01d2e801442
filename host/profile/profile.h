// The profile: one folder (mode 0700) holding profile.sqlite (mode 0600) with the module's
// settings stream, the media library and the playlists. A file that is not ours is refused and
// never touched.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/sqlite/database.h"

namespace host {

// A write to the profile failed; the message says why (read-only folder, busy, full disk...).
class profile_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class profile {
public:
    // Opens the profile in `dir`, creating the folder and the database when absent and bringing
    // an older schema up to date. Null with the reason in `error` when the folder cannot be
    // created, the file is not a Mixdrift profile or it was written by a newer program.
    // A lock another process holds is waited for up to `lock_wait`.
    static std::unique_ptr<profile> open(const std::filesystem::path& dir, std::string& error,
                                         std::chrono::milliseconds lock_wait = default_lock_wait);
    static constexpr std::chrono::milliseconds default_lock_wait{10000};

    sqlite::database& db() { return db_; }
    const std::filesystem::path& dir() const { return dir_; }

    // The module's settings stream made of the stored settings, or nullopt when none was saved
    // yet. Each setting is stored on its own, by GUID.
    std::optional<std::string> load_settings();
    // Stores, in one transaction, the settings of `now` whose value differs from `before` (the
    // module's stream when this process started), so settings another process changed meanwhile
    // stay as it left them. Returns how many were written. Throws profile_error.
    size_t save_changed_settings(std::string_view before, std::string_view now);
    // Whether settings stored by an earlier version could not be read and were kept aside.
    bool has_unreadable_settings();
    // Moves every stored setting, and what could not be read, into settings_backup (one row
    // each, with the time), in one transaction: the module starts from its defaults. Returns
    // how many rows were set aside. Throws profile_error.
    size_t set_settings_aside();

    // Runs `work` in one write transaction and commits it; nothing of it is kept when `work`
    // throws. SQLite failures become profile_error with a clear message; other exceptions pass
    // through unchanged.
    void write(const std::function<void(sqlite::database&)>& work);

    // Whether another process committed a change since the last call (or since the open), so
    // what this one read before may be stale. Meant to be asked inside a write transaction.
    bool changed_elsewhere();

private:
    profile(std::filesystem::path dir, sqlite::database db);
    std::filesystem::path dir_;
    sqlite::database db_;
    int64_t data_version_seen_;
};

}  // namespace host
