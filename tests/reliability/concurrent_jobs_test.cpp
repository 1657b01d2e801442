// Eight jobs at once inside one host: the host's own services and start-up order, the real
// module file, the stand-in answering with a delay so the downloads overlap. Every playlist must
// come out complete and equal to what the same command gives when it runs alone. Run under
// ThreadSanitizer by scripts/test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/app/host_context.h"
#include "host/common/menus/menu_tree.h"
#include "host/app/module_loader.h"
#include "host/app/service_installers.h"
#include "host/profile/profile.h"
#include "host/services/jobs/job_registry.h"
#include "host/services/jobs/threaded_process_service.h"
#include "host/services/library/library_services.h"
#include "host/services/library/manifest_import.h"
#include "host/services/library/media_library.h"
#include "host/services/playlists/playlist_services.h"
#include "host/services/playlists/playlist_store.h"
#include "reliability/support/tour.h"
#include "sdk/services/component.h"

namespace mxd::reliability {
namespace {

using clock_type = std::chrono::steady_clock;

constexpr int rounds = 4;

struct command {
    const char* path;
    const char* playlist;
};

const command commands[] = {
    {"Last.fm Top Tracks/demo_user/Overall", "'demo_user' Top Tracks"},
    {"Last.fm Top Tracks/demo_user's Neighbours/Overall", "'demo_user' Neighbours Top Tracks"},
    {"Last.fm Top Tracks/demo_user's Friends/Over Last Week", "'demo_user' Friends Top Tracks"},
    {"Last.fm Top Tracks/Custom Users/Overall", "Custom Users Top Tracks"},
    {"Last.fm Top Tracks/Top Tags/indie", "'indie' Top Tracks"},
    {"Last.fm Top Tracks/Custom Tags/folk", "'folk' Top Tracks"},
    {"Last.fm Loved Tracks/demo_user", "'demo_user' Loved Tracks"},
    {"Last.fm Recent Tracks/demo_user", "'demo_user' Recent Tracks"},
};

// The host as mixdrift-host starts it (host/app/host_app.cpp), kept for the whole test.
class running_host {
public:
    explicit running_host(const std::string& profile_dir) {
        ctx_.options.module_path = e2e::module_binary();
        ctx_.options.profile_dir = profile_dir;
        std::string error;
        ctx_.prof = host::profile::open(profile_dir, error);
        if (!ctx_.prof) throw std::runtime_error(error);
        host::install_host_services(ctx_);
    }

    void import(const std::string& manifest) {
        host::import_manifest(*ctx_.prof, manifest);
        host::library_of(ctx_)->reload(ctx_.prof->db());
        host::playlists_of(ctx_)->reload();
    }

    // The module reads its deployment values from the environment in its initquit on_init.
    void load_module() {
        std::string error;
        ctx_.module = host::loaded_module::load(ctx_.options.module_path, ctx_.services, error);
        if (!ctx_.module) throw std::runtime_error(error);
        if (auto stored = ctx_.prof->load_settings())
            if (!ctx_.module->client().set_config(stored->data(), stored->size()))
                throw std::runtime_error("the stored settings cannot be read");
        ctx_.module->client().services_init(true);
        for (auto& hook : ctx_.module->services<initquit>()) hook->on_init();
    }

    ~running_host() {
        for (auto& hook : ctx_.before_exit) hook();
        if (!ctx_.module) return;
        for (auto& hook : ctx_.module->services<initquit>()) hook->on_quit();
        ctx_.module->client().services_init(false);
    }

    // On this (the main) thread, as the menu would.
    void execute(const std::string& path) {
        host::menu_node root = host::build_main_menu(*ctx_.module);
        const host::menu_node* found = host::find_menu_command(root, path);
        if (!found) throw std::runtime_error("no menu command " + path);
        found->commands->execute(found->index, nullptr);
    }
    void wait_for_jobs() { host::wait_for_jobs(ctx_); }
    host::job_registry& jobs() { return *host::installed_job_registry(ctx_); }

    // Paths of every playlist's tracks, by name.
    std::map<std::string, std::vector<std::string>> playlists() {
        host::playlist_store& store = *host::playlists_of(ctx_);
        std::map<std::string, std::vector<std::string>> out;
        for (size_t i = 0; i < store.count(); ++i) {
            std::vector<std::string>& items = out[store.name(i)];
            for (const auto& h : store.items(i)) items.push_back(h->get_location());
        }
        return out;
    }

private:
    host::host_context ctx_;
};

TEST(ConcurrentJobs, EightAtOnceEqualEachAlone) {
    // Every reply 40 ms late: the jobs' downloads overlap.
    tour_setup setup;
    setup.import_library = false;
    tour t(setup, {"--delay", "40"});
    t.apply_prefs({"--set", "Custom Users, separated by |=kite_runner|night_owl|river_fox"});
    for (const auto& [name, value] : t.env()) ::setenv(name.c_str(), value.c_str(), 1);

    running_host h(t.profile());
    h.import(std::string(MXD_SOURCE_DIR) + "/demo/library.tsv");
    h.load_module();

    std::map<std::string, std::vector<std::string>> alone;
    double alone_ms = 0;
    for (const auto& c : commands) {
        auto start = clock_type::now();
        h.execute(c.path);
        h.wait_for_jobs();
        alone_ms += std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
        alone[c.playlist] = h.playlists()[c.playlist];
        ASSERT_FALSE(alone[c.playlist].empty()) << c.path << " gives nothing";
    }
    ASSERT_EQ(h.playlists(), alone);
    const size_t failed_before = h.jobs().unsuccessful();

    std::vector<double> round_ms;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        auto start = clock_type::now();
        for (const auto& c : commands) h.execute(c.path);
        EXPECT_EQ(h.jobs().running(), std::size(commands));
        h.wait_for_jobs();
        round_ms.push_back(
            std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
        EXPECT_EQ(h.jobs().unsuccessful(), failed_before);
        // Nothing lost, nothing doubled: the same playlists, each as its job gives it alone.
        EXPECT_EQ(h.playlists(), alone);
    }
    std::printf("[ figures  ] %zu jobs at once, %d rounds: %s; the same jobs one after another "
                "%.0f ms\n",
                std::size(commands), rounds, figures_ms(round_ms).c_str(), alone_ms);
}

}  // namespace
}  // namespace mxd::reliability
