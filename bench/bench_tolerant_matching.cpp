// The near-match search on a synthetic library of 100,000 tracks (mixed case, one word in ten
// non-ASCII, version suffixes and featured credits on some tags), each beside its reference:
//   build: a job's index with near matches on and one query that misses (so the tolerant index is
//          built), against the same with them off;
//   second search: find_tolerant_matches per query, against the exact search's floor (folding the
//          query title and an equal_range over folded, sorted title keys).
// After the runs a line gives each ratio. The table's ratios come from the paired benchmarks,
// which time both sides in alternating rounds (bench/support/paired_rounds.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/library_host.h"
#include "bench/support/paired_rounds.h"
#include "bench/support/ratio_main.h"
#include "matching/library_index.h"
#include "matching/tolerant_index.h"
#include "matching/track_matcher.h"
#include "sdk/utf8.h"

namespace {

const char* const words[] = {"love",  "night", "heart", "fire",   "dream",  "blue",  "time",
                             "home",  "rain",  "light", "road",   "river",  "dance", "summer",
                             "stone", "gold",  "city",  "shadow", "angel",  "ocean", "train",
                             "ghost", "paper", "glass", "echo",   "silver", "storm", "window",
                             "café",  "björk", "søren", "straße", "łódź",   "ночь",  "東京"};
const char* const tag_suffixes[] = {"", "", "", "", "", " - Remastered 2009", " (Live)",
                                    " (feat. Guest)", " [Radio Edit]", " (Remix)"};

struct library_spec {
    std::vector<metadb_handle_ptr> handles;
    std::vector<std::string> titles, artists;
};

const library_spec& library() {
    static std::unique_ptr<library_spec> lib;
    if (lib) return *lib;
    mxd::bench::host();
    lib = std::make_unique<library_spec>();
    std::mt19937_64 rng(17);
    auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    auto phrase = [&](size_t lo, size_t hi) {
        std::string s;
        for (size_t i = 0, n = lo + below(hi - lo + 1); i < n; ++i) {
            if (i) s += ' ';
            std::string w = words[below(std::size(words))];
            if (below(3) == 0 && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 32);
            s += w;
        }
        return s;
    };
    mxd::bench::library_builder store(100000);
    std::vector<std::string> artists(100000 / 12);
    for (auto& a : artists) a = phrase(1, 3);
    for (size_t i = 0; i < 100000; ++i) {
        std::string title = phrase(2, 5) + tag_suffixes[below(std::size(tag_suffixes))];
        std::string artist = artists[below(artists.size())];
        if (below(20) == 0) artist = "The " + artist;
        store.add_track("/music/" + artist + "/" + title + ".flac", 8000000, 200);
        store.tag("artist", artist);
        store.tag("title", title);
        lib->titles.push_back(std::move(title));
        lib->artists.push_back(std::move(artist));
    }
    lib->handles = store.finish();
    return *lib;
}

// A query for track i as Last.fm would spell it: no version suffix, no "The ", accents often
// dropped; the exact search finds nothing for most of them.
mxd::track_query feed_spelling(size_t i) {
    const library_spec& lib = library();
    mxd::track_query q;
    q.title = lib.titles[i].substr(0, lib.titles[i].find_first_of("([-") == std::string::npos
                                          ? std::string::npos
                                          : lib.titles[i].find_first_of("([-") - 1);
    q.artist = lib.artists[i].rfind("The ", 0) == 0 ? lib.artists[i].substr(4) : lib.artists[i];
    for (auto [from, to] : {std::pair{"ö", "o"}, std::pair{"ø", "o"}, std::pair{"é", "e"}})
        for (size_t at; (at = q.artist.find(from)) != std::string::npos;)
            q.artist.replace(at, std::string_view(from).size(), to);
    return q;
}

// One job's index build, with near matches on or off, and one query that misses (so that, on,
// the tolerant index is built). Returns its seconds.
double build_once(const library_spec& lib, bool tolerant) {
    mxd::match_settings settings;
    settings.tolerant_matching = tolerant;
    mxd::track_query miss;
    miss.title = "no such title";
    miss.artist = "nobody";
    auto index = std::make_unique<mxd::library_index>();
    index->handles = lib.handles;
    return mxd::bench::seconds_of([&] {
        mxd::build_library_index(*index, false);
        benchmark::DoNotOptimize(mxd::match_track(miss, *index, settings).is_valid());
    });  // the index is freed outside the time
}

void build_with(benchmark::State& state, bool tolerant) {
    const library_spec& lib = library();
    for (auto _ : state) state.SetIterationTime(build_once(lib, tolerant));
}

// On against off in alternating rounds: the table's ratio.
void BM_build_near_matches_paired(benchmark::State& state) {
    const library_spec& lib = library();
    const int rounds = mxd::bench::rounds_for(21);
    for (auto _ : state)
        mxd::bench::run_paired(
            state, rounds, [&] { return build_once(lib, true); },
            [&] { return build_once(lib, false); });
}

void BM_build_near_matches_off(benchmark::State& state) { build_with(state, false); }
void BM_build_near_matches_on(benchmark::State& state) { build_with(state, true); }

struct prepared {
    mxd::library_index index;
    std::vector<std::string> floor_keys;
    std::vector<mxd::track_query> queries;
};

const prepared& prepared_index() {
    static std::unique_ptr<prepared> p;
    if (p) return *p;
    const library_spec& lib = library();
    p = std::make_unique<prepared>();
    p->index.handles = lib.handles;
    mxd::build_library_index(p->index, false);
    p->index.tolerant.get(p->index);
    for (const auto& t : lib.titles) p->floor_keys.push_back(mxd::utf8_fold_key(t));
    std::sort(p->floor_keys.begin(), p->floor_keys.end());
    std::mt19937_64 rng(7);
    for (size_t i = 0; i < 4096; ++i)
        p->queries.push_back(feed_spelling(std::uniform_int_distribution<size_t>(0, 99999)(rng)));
    return *p;
}

// The tolerant index alone, from a built library index: the part the setting adds to a job.
void BM_tolerant_index(benchmark::State& state) {
    const prepared& p = prepared_index();
    for (auto _ : state) {
        mxd::tolerant_index t(p.index);
        benchmark::DoNotOptimize(&t);
    }
}

size_t first_search_floor(const prepared& p, const mxd::track_query& q) {
    std::string key = mxd::utf8_fold_key(q.title);
    auto run = std::equal_range(p.floor_keys.begin(), p.floor_keys.end(), key);
    return static_cast<size_t>(run.second - run.first);
}

void BM_first_search_floor(benchmark::State& state) {
    const prepared& p = prepared_index();
    size_t at = 0, found = 0;
    for (auto _ : state) {
        found += first_search_floor(p, p.queries[at++ % p.queries.size()]);
        benchmark::DoNotOptimize(found);
    }
}

// Every query once by the second search and once by the floor, in alternating rounds: the
// table's ratio. The figures are per query.
void BM_second_search_paired(benchmark::State& state) {
    const prepared& p = prepared_index();
    const int rounds = mxd::bench::rounds_for(201);
    std::vector<uint32_t> out;
    const auto ours = [&] {
        return mxd::bench::seconds_per_item(p.queries, [&](const mxd::track_query& q) {
            out.clear();
            mxd::find_tolerant_matches(p.index, q, out);
            return out.empty() ? size_t{0} : size_t{1};
        });
    };
    const auto reference = [&] {
        return mxd::bench::seconds_per_item(
            p.queries, [&](const mxd::track_query& q) { return first_search_floor(p, q); });
    };
    for (auto _ : state)
        mxd::bench::run_paired(state, rounds, ours, reference);
}

void BM_second_search(benchmark::State& state) {
    const prepared& p = prepared_index();
    size_t at = 0, found = 0;
    std::vector<uint32_t> out;
    for (auto _ : state) {
        out.clear();
        mxd::find_tolerant_matches(p.index, p.queries[at++ % p.queries.size()], out);
        found += !out.empty();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(at);
}

void register_all() {
    benchmark::RegisterBenchmark("BM_build_near_matches_off", BM_build_near_matches_off)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10)
        ->UseManualTime();
    benchmark::RegisterBenchmark("BM_build_near_matches_on", BM_build_near_matches_on)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10)
        ->UseManualTime();
    benchmark::RegisterBenchmark("BM_build_near_matches_paired", BM_build_near_matches_paired)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(1);
    benchmark::RegisterBenchmark("BM_tolerant_index", BM_tolerant_index)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark("BM_first_search_floor", BM_first_search_floor);
    benchmark::RegisterBenchmark("BM_second_search", BM_second_search);
    benchmark::RegisterBenchmark("BM_second_search_paired", BM_second_search_paired)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(1);
}

}  // namespace

int main(int argc, char** argv) {
    return mxd::bench::run_with_ratios(argc, argv, register_all,
                                       {{"BM_build_near_matches_on", "BM_build_near_matches_off"},
                                        {"BM_second_search", "BM_first_search_floor"}});
}
