// What one run of mixdrift-host holds: the services it offers the module, the main thread's task
// queue, the profile, the loaded module. Host services are installed into `services` before the
// module is loaded.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/app/main_thread.h"
#include "host/common/service_registry.h"
#include "host/services/playlists/playlist_origins.h"
#include "sdk/guid.h"
#include "sdk/service.h"
#include "sdk/services/host_api.h"

namespace host {

class profile;
class loaded_module;

struct host_options {
    std::filesystem::path module_path;   // the module file to load
    std::filesystem::path profile_dir;   // folder of the profile database
    std::chrono::milliseconds lock_wait{10000};  // for a profile another process is writing
    std::chrono::milliseconds request_time{60000};  // of one feed request; a signed call: half
    bool stdin_is_terminal = false;
    bool stderr_is_terminal = false;
};

struct host_context {
    host_options options;
    service_registry services;
    main_thread main;
    std::unique_ptr<profile> prof;
    std::unique_ptr<loaded_module> module;
    // What the host's file dialog answers (the FILE argument of `run`); unset: ask or cancel.
    std::optional<std::string> dialog_answer;
    // Set when the file dialog had to cancel because nobody could be asked (no FILE, no terminal).
    bool dialog_unanswered = false;
    // The command being run, recorded as the origin of each playlist its jobs make.
    std::optional<playlist_origin> running_command;
    // The playlists whose origin was recorded as running_command, in the order they were made.
    std::vector<int64_t> made_by_running_command;
    // Run in order before the host shuts the module down (e.g. waiting for running jobs).
    std::vector<std::function<void()>> before_exit;

    host_context();
    ~host_context();
};

}  // namespace host
