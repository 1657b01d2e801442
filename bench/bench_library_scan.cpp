// The host's library scan: `library scan` of 10,000 audio files (new, then unchanged), beside
// TagLib reading the same files on one thread (the reference: the scan should come near it times
// the processors it may use), and the host's tag reader alone on one thread. The process runs on
// 3 processors (its affinity), like a user's `taskset -c 0-2`, so the figure does not depend on
// how busy the rest of the machine is. The files are made once into <build>/bench-cache and
// reused by later runs. The table's ratio comes from BM_scan_paired, which times the scan and the
// one-thread reference in alternating rounds (bench/support/paired_rounds.h).
#include <benchmark/benchmark.h>
#include <sched.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/profile/profile.h"
#include "host/services/library/library_scan.h"
#include "host/services/library/media_library.h"
#include "host/services/library/tag_reader.h"
#include "host/services/library/track_store.h"
#include "host/system/usable_cores.h"
#include "bench/support/paired_rounds.h"
#include "support/audio_fixtures.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t scan_files = 10000;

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

std::vector<std::string> audio_files(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename() != ".complete") files.push_back(e.path());
    return files;
}

// Tags and length of one file, as the scan reads them; false when TagLib cannot read it.
bool taglib_read(const std::string& file) {
    TagLib::FileRef ref(file.c_str(), true, TagLib::AudioProperties::Average);
    if (ref.isNull()) return false;
    benchmark::DoNotOptimize(ref.file()->properties().size());
    benchmark::DoNotOptimize(ref.audioProperties()->lengthInMilliseconds());
    return true;
}

// The references: every file read by TagLib on one thread (state.range(0) == 1), or shared out
// among one thread per processor the process may use (what the machine gives at this moment).
void BM_taglib_threads(benchmark::State& state) {
    fs::path folder = audio_folder();
    if (folder.empty()) return state.SkipWithError("ffmpeg is needed to make the audio files");
    const std::vector<std::string> files = audio_files(folder);
    const unsigned threads = state.range(0) == 1 ? 1 : host::usable_cores();
    std::atomic<size_t> read{0};
    for (auto _ : state) {
        std::atomic<size_t> next{0};
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (size_t i; (i = next++) < files.size();) read += taglib_read(files[i]) ? 1 : 0;
            });
        for (auto& t : pool) t.join();
    }
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
    state.counters["cores"] = host::usable_cores();
}
BENCHMARK(BM_taglib_threads)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The scan of new files against TagLib reading them on one thread, in alternating rounds: the
// table's ratio. The scan may use every processor of the process, so the target is the reference's
// rate times their number.
void BM_scan_paired(benchmark::State& state) {
    fs::path folder = audio_folder();
    if (folder.empty()) return state.SkipWithError("ffmpeg is needed to make the audio files");
    const std::vector<std::string> files = audio_files(folder);
    const int rounds = mxd::bench::rounds_for(9);
    bool wrong = false;
    const auto ours = [&] {
        mxd::test::temp_folder tmp;
        std::string error;
        auto prof = host::profile::open(tmp.path(), error);
        host::scan_summary s;
        const double seconds = mxd::bench::seconds_of([&] { s = scan(*prof, folder); });
        wrong |= s.added != scan_files;
        return seconds;
    };
    const auto reference = [&] {
        return mxd::bench::seconds_of([&] {
            for (const auto& f : files) wrong |= !taglib_read(f);
        });
    };
    for (auto _ : state) {
        const auto f = mxd::bench::run_paired(state, rounds, ours, reference);
        state.counters["ours_files_s"] = static_cast<double>(scan_files) / f.ours;
        state.counters["reference_files_s"] = static_cast<double>(files.size()) / f.reference;
        state.counters["cores"] = host::usable_cores();
    }
    if (wrong) state.SkipWithError("a file was not read");
}
BENCHMARK(BM_scan_paired)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The host's tag reader (its own open, its stream, the tags converted) on one thread, beside
// BM_taglib_threads/1: what reading a file costs the scan before any writing.
void BM_host_reader_one_thread(benchmark::State& state) {
    fs::path folder = audio_folder();
    if (folder.empty()) return state.SkipWithError("ffmpeg is needed to make the audio files");
    const std::vector<std::string> files = audio_files(folder);
    size_t read = 0;
    for (auto _ : state)
        for (const auto& f : files) read += host::read_tags(f).ok ? 1 : 0;
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_host_reader_one_thread)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    cpu_set_t all, three;
    CPU_ZERO(&three);
    if (sched_getaffinity(0, sizeof all, &all) == 0) {
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 3; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &three);
                ++taken;
            }
        sched_setaffinity(0, sizeof three, &three);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
