// Playlist generation:
//   merge: the play-count merge of U users' top tracks, 10,000 entries each, then the sort. Each
//          entry costs one hash look-up, not a search of the result, so with the tracks drawn from
//          a library of 50,000 the time per entry stays flat from 10 to 100 users; with a pool
//          growing with the users it rises only as the working set leaves the caches.
//   similar tracks: GenerateSimilarTracksPlaylist at recursion 2 with 20 similar tracks per reply
//          (1 + 20 + 400 = 421 requests) through the host's libcurl HTTP client against
//          lastfm-standin delaying every reply by 20 ms; the "vs_floor" counter is the wall time
//          over 421 x 20 ms (target at most 1.15). gzip_only:1 asks the stand-in for gzip rather
//          than letting it pick brotli (see gzip_only_client). Skipped when the stand-in cannot be
//          started.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "deployment.h"
#include "host/services/http/curl_http_client.h"
#include "jobs/playcount_merge.h"
#include "jobs/similarity_jobs.h"
#include "jobs/start_generation_job.h"
#include "sdk/module/cfg_var.h"
#include "sdk/services/http_client.h"
#include "settings.h"
#include "support/standin.h"
#include "support/test_host.h"

namespace {

constexpr size_t entries_per_user = 10000;

class bench_handle : public metadb_handle {
    MXD_IMPLEMENTS(metadb_handle)
public:
    const char* get_location() const noexcept override { return ""; }
    const file_info* get_info_locked() const noexcept override { return nullptr; }
    bool get_info(file_info&) const noexcept override { return false; }
    t_filestats get_filestats() const noexcept override { return {}; }
    double get_length() const noexcept override { return 0; }
};

struct user_feed {
    metadb_handle_list tracks;
    std::vector<uint32_t> playcounts;
};

// A pool of distinct tracks: a library of 50,000 (what matching can reach), or one that grows
// with the users (half as many tracks as entries), so the result grows too.
std::vector<user_feed> make_feeds(size_t users, bool growing_pool) {
    metadb_handle_list pool;
    const size_t pool_size = growing_pool ? users * entries_per_user / 2 : 50000;
    for (size_t i = 0; i < pool_size; ++i) pool.push_back(service_new<bench_handle>());
    std::mt19937 rng(42);
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    std::uniform_int_distribution<uint32_t> count(1, 5000);
    std::vector<user_feed> feeds(users);
    for (auto& f : feeds)
        for (size_t j = 0; j < entries_per_user; ++j) {
            f.tracks.push_back(pool[pick(rng)]);
            f.playcounts.push_back(count(rng));
        }
    return feeds;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PlaycountMerge(benchmark::State& state) {
    const auto feeds = make_feeds(static_cast<size_t>(state.range(0)), state.range(1) == 1);
    const double entries = static_cast<double>(feeds.size() * entries_per_user);
    size_t distinct = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            metadb_handle_list result;
            mxd::playcount_merge merge(result);
            for (const auto& f : feeds)
                for (size_t j = 0; j < f.tracks.size(); ++j)
                    merge.add(f.tracks[j], f.playcounts[j]);
            merge.sort_by_playcount();
            distinct = result.size();
            benchmark::DoNotOptimize(result.data());
        }
        seconds += seconds_since(start);
    }
    state.counters["distinct"] = static_cast<double>(distinct);
    state.counters["ns_per_entry"] =
        benchmark::Counter(seconds * 1e9 / entries, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlaycountMerge)
    ->ArgNames({"users", "growing_pool"})
    ->Args({10, 0})
    ->Args({100, 0})
    ->Args({10, 1})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond);

// Asks for gzip only: cpp-httplib in the stand-in answers an offer of brotli with brotli at its
// highest quality, about 12 ms of compressing per 3 KB reply.
class gzip_only_client : public http_client {
    MXD_IMPLEMENTS(http_client)
public:
    explicit gzip_only_client(service_ptr_t<http_client> inner) : inner_(std::move(inner)) {}
    http_request* create_request(const char* verb) noexcept override {
        http_request* r = inner_->create_request(verb);
        if (r) r->add_header("Accept-Encoding", "gzip");
        return r;
    }

private:
    service_ptr_t<http_client> inner_;
};

// The test host for library, playlists and synchronous jobs, with the host's real HTTP client.
class http_host final : public host_api {
public:
    explicit http_host(bool gzip_only) : http_(service_new<host::http::curl_http_client>()) {
        if (gzip_only) http_ = service_new<gzip_only_client>(http_);
        foobar2000_get_interface(this, nullptr);
    }
    service_base* find_service(const GUID& g) noexcept override {
        if (g == http_client::class_guid) {
            http_->service_add_ref();
            return http_.get();
        }
        return inner_.find_service(g);
    }
    mxd::test::test_host& inner() { return inner_; }

private:
    mxd::test::test_host inner_;
    service_ptr_t<http_client> http_;
};

void BM_SimilarTracksJob(benchmark::State& state) {
    constexpr unsigned delay_ms = 20;
    constexpr size_t expected_requests = 421;
    std::unique_ptr<mxd::test::standin_files> files;
    std::unique_ptr<mxd::test::standin_process> standin;
    try {
        files = std::make_unique<mxd::test::standin_files>();
        standin = std::make_unique<mxd::test::standin_process>(
            std::vector<std::string>{"--fixtures", files->fixtures_dir(), "--delay",
                                     std::to_string(delay_ms), "--synthetic-similar", "20"});
    } catch (const std::exception& e) {
        state.SkipWithError((std::string("lastfm-standin: ") + e.what()).c_str());
        for (auto _ : state) {
        }
        return;
    }
    ::setenv("MIXDRIFT_ENDPOINT_BASE", standin->base_url().c_str(), 1);
    ::setenv("MIXDRIFT_API_KEY", "0123456789abcdef0123456789abcdef", 1);
    mxd::deployment_reload();
    const std::string saved = mxd::cfg_write_stream();
    mxd::cfg_similar_tracks_feed_limit = 20;
    mxd::cfg_similar_tracks_recursion_limit = 2;

    http_host host(state.range(0) == 1);
    // Some of the generated tracks are in the library, so matching has work to do.
    for (int i = 1; i <= 20; ++i)
        host.inner().add_track(
            {"file:///music/" + std::to_string(i) + ".flac",
             8000000,
             240,
             {{"title", "Song/" + std::to_string(i)}, {"artist", "Band/" + std::to_string(i)}}});
    size_t requests = 0;
    size_t tracks = 0;
    double seconds = 0;
    for (auto _ : state) {
        standin->clear_log();
        const auto start = std::chrono::steady_clock::now();
        mxd::start_generation_job(service_ptr_t<threaded_process_callback>(
            service_new<mxd::GenerateSimilarTracksPlaylist>("Song", "Band")));
        seconds += seconds_since(start);
        requests = standin->log().size();
        tracks = host.inner().playlists().empty() ? 0 : host.inner().playlists()[0].items.size();
    }
    mxd::cfg_read_stream(saved);
    if (requests != expected_requests)
        state.SkipWithError(("made " + std::to_string(requests) + " requests, not 421").c_str());
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["playlist_tracks"] = static_cast<double>(tracks);
    // Wall time of a run over the floor of 421 replies one after the other.
    state.counters["vs_floor"] = benchmark::Counter(
        seconds / (expected_requests * delay_ms / 1000.0), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SimilarTracksJob)
    ->ArgName("gzip_only")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
