// An in-process host for unit tests: the module's objects are linked into the test binary and
// talk to these in-memory services through the same interfaces as to the real host.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sdk/abort.h"
#include "sdk/file_info_impl.h"
#include "sdk/guid.h"
#include "sdk/services/host_api.h"
#include "sdk/services/http_client.h"
#include "sdk/services/metadb.h"
#include "sdk/services/threaded_process.h"

namespace mxd::test {

struct track_spec {
    std::string path;  // location, e.g. "file:///music/a.flac"
    uint64_t size = 0;
    double length = 0;
    std::vector<std::pair<std::string, std::string>> tags;  // repeated names give more values
    bool info_missing = false;                              // the host has no information
};

struct http_call {
    std::string verb;
    std::string url;
    std::vector<std::pair<std::string, std::string>> form;
};

struct http_answer {
    io_result result = io_result::ok;  // of run
    std::string body;
    uint32_t status = 200;
    std::string error = "connection refused";
    // What the read after the whole body returns: failed imitates a transfer that broke off.
    io_result read_end = io_result::ok;
};

struct playlist_data {
    std::string name;
    metadb_handle_list items;
    std::vector<bool> selected;
};

class test_host final : public host_api {
public:
    // Installs itself as the module's host, with the module path given.
    explicit test_host(std::string module_path = "/opt/player/components/foo_mixdrift.dll");
    ~test_host() override;
    test_host(const test_host&) = delete;
    test_host& operator=(const test_host&) = delete;

    service_base* find_service(const GUID& class_guid) noexcept override;

    // Makes the host offer no service of this class.
    void remove_service(const GUID& class_guid);

    // Console.
    std::vector<std::string> console_lines() const;
    void clear_console();

    // Library.
    metadb_handle_ptr add_track(const track_spec& desc);
    metadb_handle_list all_tracks() const;
    int lock_count() const;  // times the database lock was taken
    // Calls of get_info_locked made while nobody held the database lock.
    int unlocked_info_reads() const;

    // Playlists.
    std::vector<playlist_data>& playlists() { return playlists_; }
    size_t active_playlist = static_cast<size_t>(-1);

    // HTTP: every request goes to this handler; calls are recorded.
    std::function<http_answer(const http_call&)> http_handler;
    std::vector<http_call> http_calls() const;

    // Jobs run synchronously inside run_modeless: on_init, run, on_done. The item texts they
    // show are recorded; on_item may request an abort.
    std::vector<std::string> job_items() const;
    std::function<void(const std::string& item, abort_callback_impl& abort)> on_item;
    struct job_record {
        std::string title;
        uint32_t flags = 0;
        window_handle parent = nullptr;
        job_outcome outcome = job_outcome::done;
        std::string error;
        bool on_done_called = false;
    };
    std::vector<job_record> jobs() const;

    // File dialog answer (nullopt: cancel) and what it was asked.
    std::function<std::optional<std::string>(const std::string& title, bool save)> file_dialog_answer;

    // Main window handed out by core_api.
    static window_handle main_window() { return reinterpret_cast<window_handle>(0x1234); }
    std::thread::id main_thread() const { return main_thread_; }

    // Internal pieces are public to the implementation file only.
    struct services;

private:
    friend struct services;
    std::unique_ptr<services> services_;
    std::unordered_set<GUID, guid_hash> removed_;
    mutable std::mutex mutex_;
    std::vector<std::string> console_;
    std::vector<http_call> calls_;
    std::vector<std::string> items_;
    std::vector<job_record> jobs_;
    std::vector<playlist_data> playlists_;
    std::thread::id main_thread_;
};

}  // namespace mxd::test
