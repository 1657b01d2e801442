// The host's library at start-up and import, each beside its reference in the same run:
//   load: media_library reading a profile, against the host's two queries stepped with the
//         SQLite C API, also in alternating rounds (bench/support/paired_rounds.h); and the
//         memory the library takes per track beyond its texts;
//   start-up: `mixdrift-host playlists` (which needs no track) and `library stats` (which reads
//         them) as processes: time and peak memory;
//   import: `library import` of a manifest, against a bare prepared-INSERT loop of the same rows
//         in one transaction; and the import of both sizes in alternating rounds, for the time
//         that ten times the rows take (bench/support/paired_rounds.h).
// 20,000 tracks for a quick run; 100,000 and 1,000,000 with MXD_BENCH_LARGE=1, as scripts/bench
// runs it. The process runs on one processor, so both sides of a pair use the same. Manifests
// and profiles are made once into <build>/bench-cache and reused by later runs.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/paired_rounds.h"
#include "host/profile/profile.h"
#include "host/profile/profile_schema.h"
#include "host/services/library/manifest_import.h"
#include "host/services/library/media_library.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

fs::path cache_folder() {
    return fs::path(MXD_BINARY_DIR) / "bench-cache";
}

// A quick run by default (one size, small); the table's sizes with MXD_BENCH_LARGE=1.
std::vector<int64_t> sizes() {
    const char* large = std::getenv("MXD_BENCH_LARGE");
    if (large && std::string(large) == "1") return {100000, 1000000};
    return {20000};
}

// One manifest row: seven tags, paths and titles of ordinary lengths, in no path order.
std::string manifest_row(size_t i, size_t n) {
    const size_t k = (i * 7919) % n;  // a scattered path order, as a real library has
    const std::string id = std::to_string(k);
    return "/music/Artist " + std::to_string(k / 500) + "/Album " + std::to_string(k / 12) + "/" +
           std::to_string(k % 12 + 1) + " - A fairly long track title " + id + ".flac\t" +
           std::to_string(30000000 + k) + "\t" + std::to_string(180 + k % 200) + ".5\t" +
           "A fairly long track title " + id + "\tArtist " + std::to_string(k / 500) + "\tAlbum " +
           std::to_string(k / 12) + "\t" + std::to_string(1960 + k % 60) + "\t" +
           std::to_string(k % 12 + 1) + "\tRock\tSome Composer\n";
}

const char* const manifest_header =
    "path\tsize\tlength\ttitle\tartist\talbum\tdate\ttracknumber\tgenre\tcomposer\n";

fs::path manifest(size_t n) {
    const fs::path file = cache_folder() / ("manifest-" + std::to_string(n) + ".tsv");
    if (fs::exists(file)) return file;
    fs::create_directories(cache_folder());
    const fs::path part = file.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary);
        out << manifest_header;
        for (size_t i = 0; i < n; ++i) out << manifest_row(i, n);
    }
    fs::rename(part, file);
    return file;
}

// A profile holding the manifest of n tracks, made by the host's import.
fs::path profile_of(size_t n) {
    const fs::path dir = cache_folder() / ("profile-" + std::to_string(n) + "-v" +
                                           std::to_string(host::profile_schema_version()));
    if (fs::exists(dir / ".complete")) return dir;
    fs::remove_all(dir);
    std::string error;
    auto prof = host::profile::open(dir, error);
    if (!prof) throw std::runtime_error(error);
    host::import_manifest(*prof, manifest(n));
    prof.reset();
    std::ofstream(dir / ".complete") << "done\n";
    return dir;
}

sqlite3* open_read_only(const fs::path& dir) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir / "profile.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    return db;
}

// The host's two queries, every column read: the floor of any load of the library.
size_t bare_read(sqlite3* db, size_t& text_bytes) {
    size_t rows = 0;
    text_bytes = 0;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, path, size, mtime_ns, length FROM tracks ORDER BY id", -1,
                       &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(s, 0));
        benchmark::DoNotOptimize(sqlite3_column_text(s, 1));
        text_bytes += static_cast<size_t>(sqlite3_column_bytes(s, 1));
        benchmark::DoNotOptimize(sqlite3_column_int64(s, 2) + sqlite3_column_int64(s, 3));
        benchmark::DoNotOptimize(sqlite3_column_double(s, 4));
        ++rows;
    }
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db,
                       "SELECT track_id, field, value FROM track_tags "
                       "ORDER BY track_id, field, value_index",
                       -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(s, 0));
        benchmark::DoNotOptimize(sqlite3_column_text(s, 1));
        benchmark::DoNotOptimize(sqlite3_column_text(s, 2));
        text_bytes += static_cast<size_t>(sqlite3_column_bytes(s, 1) + sqlite3_column_bytes(s, 2));
    }
    sqlite3_finalize(s);
    return rows;
}

void BM_load_bare_sqlite(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    sqlite3* db = open_read_only(profile_of(n));
    size_t text = 0;
    for (auto _ : state)
        if (bare_read(db, text) != n) state.SkipWithError("tracks missing");
    sqlite3_close(db);
}

// Bytes the process has from malloc: small blocks and the large ones malloc maps on their own.
size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_load_library(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const fs::path dir = profile_of(n);
    size_t text = 0;
    {
        sqlite3* db = open_read_only(dir);
        bare_read(db, text);
        sqlite3_close(db);
    }
    double per_track = 0;
    for (auto _ : state) {
        std::string error;
        auto prof = host::profile::open(dir, error);
        const size_t before = heap_in_use();
        {
            host::media_library lib;
            lib.reload(prof->db());
            if (lib.size() != n) state.SkipWithError("tracks missing");
            const double held = static_cast<double>(heap_in_use() - before);
            per_track = (held - static_cast<double>(text)) / static_cast<double>(n);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["bytes_per_track_beyond_text"] = per_track;
}

// The load against the bare read of the same profile, in alternating rounds: the table's ratio.
void BM_load_paired(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const fs::path dir = profile_of(n);
    const int rounds = mxd::bench::rounds_for(n > 100000 ? 5 : 9);
    bool wrong = false;
    const auto ours = [&] {
        std::string error;
        auto prof = host::profile::open(dir, error);
        host::media_library lib;
        const double seconds = mxd::bench::seconds_of([&] { lib.reload(prof->db()); });
        wrong |= lib.size() != n;
        return seconds;  // the library is freed outside the time
    };
    const auto reference = [&] {
        sqlite3* db = open_read_only(dir);
        size_t text = 0;
        const double seconds = mxd::bench::seconds_of([&] { wrong |= bare_read(db, text) != n; });
        sqlite3_close(db);
        return seconds;
    };
    for (auto _ : state)
        mxd::bench::run_paired(state, rounds, ours, reference);
    if (wrong) state.SkipWithError("tracks missing");
}

// Runs `/usr/bin/time -f %M host ARGS` and returns the host's peak memory in KB (GNU time forks
// the host from its own small process: a child of this large one would count this one's pages).
long run_host(const std::vector<std::string>& host_args, const std::string& peak_file) {
    std::vector<std::string> args = {"/usr/bin/time",
                                     "-q",
                                     "-f",
                                     "%M",
                                     "-o",
                                     peak_file,
                                     std::string(MXD_BINARY_DIR) + "/bin/mixdrift-host"};
    args.insert(args.end(), host_args.begin(), host_args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    long kb = -1;
    std::ifstream(peak_file) >> kb;
    return kb;
}

// The host on the profile: wall time by the benchmark, peak memory from GNU time.
void host_process(benchmark::State& state, const std::vector<std::string>& command) {
    const fs::path dir = profile_of(static_cast<size_t>(state.range(0)));
    mxd::test::temp_folder tmp;
    long peak_kb = 0;
    for (auto _ : state) {
        std::vector<std::string> args = {"--profile", dir.string()};
        args.insert(args.end(), command.begin(), command.end());
        peak_kb = run_host(args, (tmp.path() / "peak").string());
        if (peak_kb < 0) state.SkipWithError("the host failed");
    }
    state.counters["peak_mb"] = static_cast<double>(peak_kb) / 1024.0;
}

void BM_startup_playlists(benchmark::State& state) {
    host_process(state, {"playlists"});
}
void BM_startup_library_stats(benchmark::State& state) {
    host_process(state, {"library", "stats"});
}

// The manifest's rows parsed as the bare loop needs them: path, size, length and the tags.
struct row {
    std::vector<std::string> cells;
};

std::vector<row> parsed_rows(size_t n) {
    std::vector<row> rows;
    rows.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        std::string line = manifest_row(i, n);
        line.pop_back();
        row r;
        for (size_t start = 0;;) {
            size_t tab = line.find('\t', start);
            r.cells.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// The floor of an import: the same rows, already parsed, inserted into a new profile by two
// prepared statements in one transaction.
void BM_import_bare_insert(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const std::vector<row> rows = parsed_rows(n);
    const char* const fields[] = {"title",       "artist", "album",   "date",
                                  "tracknumber", "genre",  "composer"};
    for (auto _ : state) {
        state.PauseTiming();
        mxd::test::temp_folder tmp;
        std::string error;
        auto prof = host::profile::open(tmp.path(), error);
        sqlite3* db = prof->db().handle();
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *track = nullptr, *tag = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO tracks (path, size, mtime_ns, length) VALUES (?, ?, 0, ?)",
                           -1, &track, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO track_tags (track_id, field, value_index, value) "
                           "VALUES (?, ?, 0, ?)",
                           -1, &tag, nullptr);
        for (const row& r : rows) {
            sqlite3_bind_text(track, 1, r.cells[0].data(), static_cast<int>(r.cells[0].size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int64(track, 2, std::stoll(r.cells[1]));
            sqlite3_bind_double(track, 3, std::stod(r.cells[2]));
            sqlite3_step(track);
            sqlite3_reset(track);
            const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
            for (size_t f = 0; f < std::size(fields); ++f) {
                const std::string& value = r.cells[3 + f];
                sqlite3_bind_int64(tag, 1, id);
                sqlite3_bind_text(tag, 2, fields[f], -1, SQLITE_STATIC);
                sqlite3_bind_text(tag, 3, value.data(), static_cast<int>(value.size()),
                                  SQLITE_TRANSIENT);
                sqlite3_step(tag);
                sqlite3_reset(tag);
            }
        }
        sqlite3_finalize(track);
        sqlite3_finalize(tag);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError(sqlite3_errmsg(db));
        state.PauseTiming();
        prof.reset();
        state.ResumeTiming();
    }
}

void BM_import_manifest(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const fs::path file = manifest(n);
    for (auto _ : state) {
        state.PauseTiming();
        mxd::test::temp_folder tmp;
        std::string error;
        auto prof = host::profile::open(tmp.path(), error);
        state.ResumeTiming();
        if (host::import_manifest(*prof, file).added != n) state.SkipWithError("rows missing");
        state.PauseTiming();
        prof.reset();
        state.ResumeTiming();
    }
}

// Seconds of one import of the manifest of n rows into a new profile (made outside the time).
double import_once(size_t n, bool& wrong) {
    const fs::path file = manifest(n);
    mxd::test::temp_folder tmp;
    std::string error;
    auto prof = host::profile::open(tmp.path(), error);
    size_t added = 0;
    const double seconds =
        mxd::bench::seconds_of([&] { added = host::import_manifest(*prof, file).added; });
    wrong |= added != n;
    return seconds;
}

// The import of the large manifest against that of the small one, in alternating rounds: the
// table's time for ten times the rows. Two single runs several seconds apart divide one moment
// of a shared disk by another; a round's two imports come one after the other.
void BM_import_scaling(benchmark::State& state) {
    const auto small = static_cast<size_t>(state.range(0));
    const auto large = static_cast<size_t>(state.range(1));
    const int rounds = mxd::bench::rounds_for(5);
    bool wrong = false;
    for (auto _ : state)
        mxd::bench::run_paired(
            state, rounds, [&] { return import_once(large, wrong); },
            [&] { return import_once(small, wrong); });
    if (wrong) state.SkipWithError("rows missing");
}

// The import as a process, for its peak memory.
void BM_import_process(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const std::string file = manifest(n).string();
    long peak_kb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        mxd::test::temp_folder tmp;
        state.ResumeTiming();
        peak_kb = run_host({"--profile", (tmp.path() / "p").string(), "library", "import", file},
                           (tmp.path() / "peak").string());
        if (peak_kb < 0) state.SkipWithError("the import failed");
    }
    state.counters["peak_mb"] = static_cast<double>(peak_kb) / 1024.0;
}

void register_all() {
    for (int64_t n : sizes()) {
        const int reps = n > 100000 ? 1 : 3;
        benchmark::RegisterBenchmark("BM_load_bare_sqlite", BM_load_bare_sqlite)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(reps)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_load_library", BM_load_library)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(reps)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_load_paired", BM_load_paired)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_startup_playlists", BM_startup_playlists)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(reps)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_startup_library_stats", BM_startup_library_stats)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(reps)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_import_bare_insert", BM_import_bare_insert)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
        // Three runs, the median reported: the time for ten times the rows divides two single
        // runs, and a disk shared with other work swings one by a third.
        benchmark::RegisterBenchmark("BM_import_manifest", BM_import_manifest)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_import_process", BM_import_process)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    }
    const std::vector<int64_t> n = sizes();
    if (n.size() == 2)
        benchmark::RegisterBenchmark("BM_import_scaling", BM_import_scaling)
            ->Args({n[0], n[1]})
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    // One processor for every side (the host children inherit it).
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set)) {
                CPU_ZERO(&set);
                CPU_SET(cpu, &set);
                sched_setaffinity(0, sizeof set, &set);
                break;
            }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
