// The host's library: `library scan` of 10,000 audio files (new, then unchanged), and the start-up
// load of a 100,000-track profile. The files and the large profile are made once into
// <build>/bench-cache and reused by later runs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/profile/profile.h"
#include "host/services/library/library_scan.h"
#include "host/services/library/media_library.h"
#include "host/services/library/track_store.h"
#include "support/audio_fixtures.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t scan_files = 10000;
constexpr size_t load_tracks = 100000;

fs::path cache_folder() { return fs::path(MXD_BINARY_DIR) / "bench-cache"; }

// 10,000 tagged files of four types in 100 album folders; "" when they cannot be made.
fs::path audio_folder() {
    static const fs::path dir = []() -> fs::path {
        fs::path d = cache_folder() / "library-10k";
        if (fs::exists(d / ".complete")) return d;
        if (!mxd::test::have_audio_encoder()) return {};
        fs::remove_all(d);
        const char* types[] = {"mp3", "flac", "ogg", "m4a"};
        for (size_t i = 0; i < scan_files; ++i) {
            fs::path album = d / ("artist " + std::to_string(i / 400)) / ("album " + std::to_string(i / 100));
            fs::create_directories(album);
            std::string type = types[i % 4];
            fs::path file = album / ("track " + std::to_string(i) + "." + type);
            mxd::test::make_audio_file(type, file);
            mxd::test::write_tags(file, {{"title", "Title " + std::to_string(i)},
                                         {"artist", "Artist " + std::to_string(i / 400)},
                                         {"album", "Album " + std::to_string(i / 100)},
                                         {"date", "2001"},
                                         {"tracknumber", std::to_string(i % 100 + 1)}});
        }
        std::ofstream(d / ".complete") << "done\n";
        return d;
    }();
    return dir;
}

host::scan_summary scan(host::profile& prof, const fs::path& folder) {
    host::scan_options options;
    options.folders = {folder};
    return host::scan_library(prof, options);
}

void BM_scan_new_files(benchmark::State& state) {
    fs::path folder = audio_folder();
    if (folder.empty()) return state.SkipWithError("ffmpeg is needed to make the audio files");
    size_t files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        mxd::test::temp_folder tmp;
        std::string error;
        auto prof = host::profile::open(tmp.path(), error);
        state.ResumeTiming();
        auto s = scan(*prof, folder);
        if (s.added != scan_files) state.SkipWithError("not every file was added");
        files += s.read;
    }
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_scan_new_files)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_rescan_unchanged(benchmark::State& state) {
    fs::path folder = audio_folder();
    if (folder.empty()) return state.SkipWithError("ffmpeg is needed to make the audio files");
    mxd::test::temp_folder tmp;
    std::string error;
    auto prof = host::profile::open(tmp.path(), error);
    scan(*prof, folder);
    size_t files = 0;
    for (auto _ : state) {
        auto s = scan(*prof, folder);
        if (s.read != 0 || s.unchanged != scan_files) state.SkipWithError("the re-scan read files");
        files += s.files;
    }
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_rescan_unchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

// A profile of 100,000 tracks with six tags each, written once.
fs::path large_profile() {
    fs::path dir = cache_folder() / "profile-100k";
    if (fs::exists(dir / ".complete")) return dir;
    fs::remove_all(dir);
    std::string error;
    auto prof = host::profile::open(dir, error);
    prof->write([](host::sqlite::database& db) {
        host::track_writer w(db);
        for (size_t i = 0; i < load_tracks; ++i) {
            std::string n = std::to_string(i);
            w.put({"/music/artist " + std::to_string(i / 500) + "/album " + std::to_string(i / 12) +
                       "/" + n + " - a fairly long track title.flac",
                   30000000 + i, 1600000000000000000 + static_cast<int64_t>(i), 180.5 + static_cast<double>(i % 200),
                   {{"title", "A fairly long track title " + n},
                    {"artist", "Artist " + std::to_string(i / 500)},
                    {"album", "Album " + std::to_string(i / 12)},
                    {"date", "1999"},
                    {"tracknumber", std::to_string(i % 12 + 1)},
                    {"genre", "Rock"}}});
        }
    });
    prof.reset();
    std::ofstream(dir / ".complete") << "done\n";
    return dir;
}

// What start-up does: open the profile, build the in-memory library.
void BM_startup_load_100k_tracks(benchmark::State& state) {
    fs::path dir = large_profile();
    for (auto _ : state) {
        std::string error;
        auto prof = host::profile::open(dir, error);
        host::media_library lib;
        lib.reload(prof->db());
        if (lib.size() != load_tracks) state.SkipWithError("tracks missing");
        benchmark::DoNotOptimize(lib);
    }
    state.counters["tracks"] = static_cast<double>(load_tracks);
}
BENCHMARK(BM_startup_load_100k_tracks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
