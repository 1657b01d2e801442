// Library index build and track matching on synthetic libraries of 100,000 tracks (and of
// 1,000,000 with MXD_BENCH_LARGE=1, as scripts/bench runs it), each beside its floor:
//   build: the index from the host's tracks, against folding every title once and sorting the keys;
//   match: one match_track per query, against folding the query title and an equal_range over
//          already folded, sorted title keys (and against that plus taking a reference to the
//          track found, which a match result carries);
//   degenerate match: the title one artist has in 1,000 copies, against the same floor.
// The libraries are skewed like real ones: 35 common titles make 30 % of the tracks, a few
// artists have thousands of tracks, 10 % of the titles are upper- and 10 % lower-cased, 3 % hold
// a decomposed accent, 10 % a "(Remastered ...)" suffix, one word in ten is non-ASCII. The
// queries find a track about 77 % of the time. After the runs a line per size gives ours/floor.
// The table's ratios come from BM_build_paired and BM_match_paired, which time ours and the floor
// in alternating rounds (bench/support/paired_rounds.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/library_host.h"
#include "bench/support/paired_rounds.h"
#include "bench/support/ratio_main.h"
#include "matching/library_index.h"
#include "matching/track_matcher.h"
#include "sdk/utf8.h"

namespace {

using mxd::bench::host;

const char* const ascii_words[] = {
    "love",      "night",    "heart",    "fire",       "dream",    "blue",   "time",    "home",
    "rain",      "light",    "road",     "river",      "dance",    "summer", "stone",   "gold",
    "shadow",    "city",     "baby",     "girl",       "boy",      "world",  "sun",     "moon",
    "star",      "wild",     "black",    "white",      "sweet",    "little", "song",    "day",
    "way",       "run",      "fall",     "rise",       "ocean",    "train",  "ghost",   "angel",
    "devil",     "money",    "paper",    "glass",      "echo",     "silver", "tears",   "alone",
    "together",  "forever",  "midnight", "morning",    "evening",  "winter", "spring",  "desert",
    "mountain",  "highway",  "radio",    "television", "electric", "velvet", "crystal", "thunder",
    "lightning", "storm",    "window",   "door",       "house",    "garden", "machine", "heaven",
    "hell",      "kings",    "queen",    "prince",     "soldier",  "sailor", "lady",    "man",
    "woman",     "children", "mother",   "father",     "brother",  "sister", "friend",  "stranger",
    "lover",     "liar",     "thief",    "hunter",     "dancer",   "singer"};
const char* const other_words[] = {
    "café",     "Cafe\xCC\x81",  // precomposed and decomposed
    "björk",    "straße",       "mañana", "señor",    "garçon",   "übermensch", "naïve",
    "élan",     "fiancée",      "zoë",    "søren",    "ångström", "łódź",       "čaj",
    "ıstanbul", "страна",       "любовь", "ночь",     "звезда",   "αγάπη",      "θάλασσα",
    "東京",     "夜",           "桜",     "愛してる", "さよなら", "사랑"};
// Titles that many artists use: they make 30 % of the library, the first ones most (Zipf).
const char* const common_titles[] = {
    "Intro",     "Home",       "Untitled",  "Outro",      "Interlude", "Hello",    "Stay",
    "Forever",   "Angel",      "Run",       "Crazy",      "Alone",     "Dreams",   "Hold On",
    "Tonight",   "Heaven",     "Breathe",   "Silent Night", "Summertime", "Yesterday", "Fire",
    "Gold",      "Paradise",   "Closer",    "Faded",      "Hurt",      "Roads",    "Skin",
    "Monster",   "Sorry",      "Lullaby",   "Reprise",    "Home Again", "Prelude", "Epilogue"};
// Words with a decomposed accent (letter + combining mark), as some taggers write them.
const char* const decomposed_words[] = {"Cafe\xCC\x81", "Nin\xCC\x83o", "Re\xCC\x81" "sume\xCC\x81",
                                        "Bjo\xCC\x88rk", "Fiance\xCC\x81" "e"};
const char* const remaster_suffixes[] = {" (Remastered)", " (Remastered 2009)",
                                         " (Remastered 2011 Version)", " (2015 Remastered)"};

// Every copy of one title by one artist, for the matcher's worst case.
constexpr const char* degenerate_title = "Demo Take";
constexpr const char* degenerate_artist = "The Same Band";
constexpr size_t degenerate_copies = 1000;

struct library_spec {
    std::vector<metadb_handle_ptr> handles;
    std::vector<std::string> titles, artists;  // as tagged, for the floors and the queries
};

class generator {
public:
    explicit generator(uint64_t seed) : rng_(seed) {}

    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

    std::string word() {
        if (chance(0.1)) return other_words[below(std::size(other_words))];
        return ascii_words[below(std::size(ascii_words))];
    }
    std::string words(size_t lo, size_t hi) {
        size_t n = lo + below(hi - lo + 1);
        std::string s;
        for (size_t i = 0; i < n; ++i) {
            if (i) s += ' ';
            s += word();
        }
        return s;
    }
    // Title case mostly; 10 % all upper, 10 % all lower, as taggers leave them. ASCII letters
    // only, which is enough to vary the fold.
    std::string cased(std::string s) {
        size_t form = below(10);
        bool start = true;
        for (char& c : s) {
            bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
            if (form == 0 && lower) c = static_cast<char>(c - 32);
            if (form == 1 && upper) c = static_cast<char>(c + 32);
            if (form > 1 && lower && start) c = static_cast<char>(c - 32);
            start = c == ' ';
        }
        return s;
    }
    // A rank in 0..n-1, Zipf-distributed (s = 1) by the table's weights.
    size_t zipf(const std::vector<double>& cumulative) {
        double x = std::uniform_real_distribution<double>(0, cumulative.back())(rng_);
        return static_cast<size_t>(std::lower_bound(cumulative.begin(), cumulative.end(), x) -
                                   cumulative.begin());
    }
    static std::vector<double> zipf_table(size_t n) {
        std::vector<double> cumulative(n);
        double sum = 0;
        for (size_t i = 0; i < n; ++i) cumulative[i] = sum += 1.0 / static_cast<double>(i + 1);
        return cumulative;
    }

private:
    std::mt19937_64 rng_;
};

void add_track(generator& g, mxd::bench::library_builder& store, library_spec& lib,
               std::string title, std::string artist) {
    std::string album = g.cased(g.words(1, 3));
    unsigned kbps = 128 + static_cast<unsigned>(g.below(193));
    double seconds = 90 + static_cast<double>(g.below(400)) + 0.25;
    unsigned number = 1 + static_cast<unsigned>(g.below(14));
    std::string path =
        "/music/" + artist + "/" + album + "/" + std::to_string(number) + " " + title + ".flac";
    std::string date = std::to_string(1960 + g.below(65));
    bool rock = g.chance(0.3);
    store.add_track(path, static_cast<uint64_t>(kbps * seconds * 125), seconds);
    store.tag("album", album);
    store.tag("artist", artist);
    store.tag("date", date);
    if (rock) store.tag("genre", "Rock");
    store.tag("title", title);
    store.tag("tracknumber", std::to_string(number) + "/14");
    lib.titles.push_back(std::move(title));
    lib.artists.push_back(std::move(artist));
}

// n tracks: 35 common titles make 30 %, the rest are mostly distinct; 10 % of the titles carry a
// "(Remastered ...)" suffix, 3 % a decomposed accent, one word in ten is non-ASCII; artists are
// Zipf-distributed over n / 12 names. One artist has degenerate_copies of degenerate_title.
library_spec make_library(size_t n) {
    host();
    generator g(n);
    std::vector<std::string> artists(n / 12);
    for (auto& a : artists) a = g.words(1, 3);
    const auto common_ranks = generator::zipf_table(std::size(common_titles));
    const auto artist_ranks = generator::zipf_table(artists.size());
    library_spec lib;
    mxd::bench::library_builder store(n);
    for (size_t i = 0; i + degenerate_copies < n; ++i) {
        std::string title = g.chance(0.3) ? common_titles[g.zipf(common_ranks)] : g.words(2, 5);
        if (g.chance(0.03)) title += std::string(" ") + decomposed_words[g.below(5)];
        if (g.chance(0.1)) title += remaster_suffixes[g.below(std::size(remaster_suffixes))];
        add_track(g, store, lib, g.cased(title), g.cased(artists[g.zipf(artist_ranks)]));
    }
    for (size_t i = 0; i < degenerate_copies; ++i)
        add_track(g, store, lib, degenerate_title, degenerate_artist);
    lib.handles = store.finish();
    return lib;
}

const library_spec& library(size_t n) {
    static std::map<size_t, std::unique_ptr<library_spec>> cache;
    auto& lib = cache[n];
    if (!lib) {
        lib = std::make_unique<library_spec>(make_library(n));
        // How skewed it came out, for the reader of the figures.
        std::map<std::string, size_t> copies;
        for (const auto& t : lib->titles) ++copies[mxd::utf8_fold_key(t)];
        size_t most = 0, repeated = 0;
        for (const auto& [key, count] : copies) {
            most = std::max(most, count);
            if (count > 1) repeated += count;
        }
        std::fprintf(stderr,
                     "library %zu: %zu distinct titles, %zu tracks share a title, "
                     "largest run %zu\n",
                     n, copies.size(), repeated, most);
    }
    return *lib;
}

// One build of the floor: every title folded, the keys sorted. Returns its seconds.
double build_floor_once(const library_spec& lib) {
    std::vector<std::string> keys;
    const double s = mxd::bench::seconds_of([&] {
        keys.reserve(lib.titles.size());
        for (const auto& t : lib.titles) keys.push_back(mxd::utf8_fold_key(t));
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    });
    return s;  // the keys are freed outside the time
}

// One build of the index over the library's handles. Returns its seconds.
double build_index_once(const library_spec& lib) {
    auto index = std::make_unique<mxd::library_index>();
    index->handles = lib.handles;
    const double s = mxd::bench::seconds_of([&] {
        mxd::build_library_index(*index, false);
        benchmark::DoNotOptimize(index->keys.size());
    });
    return s;
}

void BM_build_floor(benchmark::State& state) {
    const library_spec& lib = library(static_cast<size_t>(state.range(0)));
    for (auto _ : state) state.SetIterationTime(build_floor_once(lib));
}

void BM_build_index(benchmark::State& state) {
    const library_spec& lib = library(static_cast<size_t>(state.range(0)));
    for (auto _ : state) state.SetIterationTime(build_index_once(lib));
}

// The two builds in alternating rounds: the table's ratio.
void BM_build_paired(benchmark::State& state) {
    const library_spec& lib = library(static_cast<size_t>(state.range(0)));
    const int rounds = mxd::bench::rounds_for(state.range(0) > 100000 ? 9 : 21);
    for (auto _ : state)
        mxd::bench::run_paired(
            state, rounds, [&] { return build_index_once(lib); },
            [&] { return build_floor_once(lib); });
}

// Queries: about 77 % name a library track (some in another letter case), the others a known
// title by another artist or a title that is not there.
std::vector<mxd::track_query> make_queries(const library_spec& lib) {
    generator g(7);
    std::vector<mxd::track_query> queries(4096);
    for (auto& q : queries) {
        size_t from = g.below(lib.titles.size());
        size_t kind = g.below(100);
        q.title = kind < 88 ? lib.titles[from] : g.words(2, 5) + " zz";
        q.artist = kind < 77 ? lib.artists[from] : g.words(1, 3);
        if (g.chance(0.5))
            for (char& c : q.title)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return queries;
}

struct prepared {
    mxd::library_index index;
    std::vector<std::string> floor_keys;           // folded, sorted titles
    std::vector<metadb_handle_ptr> floor_handles;  // the track of each floor key
    std::vector<mxd::track_query> queries;
};

const prepared& prepared_for(size_t n) {
    static std::map<size_t, std::unique_ptr<prepared>> cache;
    auto& p = cache[n];
    if (!p) {
        const library_spec& lib = library(n);
        p = std::make_unique<prepared>();
        p->index.handles = lib.handles;
        mxd::build_library_index(p->index, false);
        std::vector<std::pair<std::string, size_t>> keyed;
        for (size_t i = 0; i < lib.titles.size(); ++i)
            keyed.emplace_back(mxd::utf8_fold_key(lib.titles[i]), i);
        std::sort(keyed.begin(), keyed.end());
        for (auto& [key, i] : keyed) {
            p->floor_keys.push_back(std::move(key));
            p->floor_handles.push_back(lib.handles[i]);
        }
        p->queries = make_queries(lib);
    }
    return *p;
}

// The floor's look-up of one query: the title folded, its run of equal keys found.
size_t floor_lookup(const prepared& p, const mxd::track_query& q) {
    std::string key = mxd::utf8_fold_key(q.title);
    auto run = std::equal_range(p.floor_keys.begin(), p.floor_keys.end(), key);
    return static_cast<size_t>(run.second - run.first);
}

void BM_match_floor(benchmark::State& state) {
    const prepared& p = prepared_for(static_cast<size_t>(state.range(0)));
    size_t at = 0, found = 0;
    for (auto _ : state) {
        found += floor_lookup(p, p.queries[at++ % p.queries.size()]);
        benchmark::DoNotOptimize(found);
    }
}

// Every query once by match_track and once by the floor, in alternating rounds: the table's
// ratio. The figures are per query.
void BM_match_paired(benchmark::State& state) {
    const prepared& p = prepared_for(static_cast<size_t>(state.range(0)));
    const int rounds = mxd::bench::rounds_for(201);
    const mxd::match_settings settings;
    const auto ours = [&] {
        return mxd::bench::seconds_per_item(p.queries, [&](const mxd::track_query& q) {
            return mxd::match_track(q, p.index, settings).is_valid() ? size_t{1} : size_t{0};
        });
    };
    const auto reference = [&] {
        return mxd::bench::seconds_per_item(
            p.queries, [&](const mxd::track_query& q) { return floor_lookup(p, q); });
    };
    for (auto _ : state)
        mxd::bench::run_paired(state, rounds, ours, reference);
}

// The floor and then a reference to the first track found, as a match result is: shows how much
// of the distance to the floor is the reference itself (a visit to a far-off handle object).
void BM_match_floor_with_handle(benchmark::State& state) {
    const prepared& p = prepared_for(static_cast<size_t>(state.range(0)));
    size_t at = 0, found = 0;
    for (auto _ : state) {
        const mxd::track_query& q = p.queries[at++ % p.queries.size()];
        std::string key = mxd::utf8_fold_key(q.title);
        auto run = std::equal_range(p.floor_keys.begin(), p.floor_keys.end(), key);
        metadb_handle_ptr h;
        if (run.first != run.second) h = p.floor_handles[run.first - p.floor_keys.begin()];
        found += h.is_valid();
        benchmark::DoNotOptimize(found);
    }
}

void match_with(benchmark::State& state, const mxd::match_settings& settings,
                const std::vector<mxd::track_query>& queries) {
    const prepared& p = prepared_for(static_cast<size_t>(state.range(0)));
    size_t at = 0, found = 0;
    for (auto _ : state) {
        metadb_handle_ptr h = mxd::match_track(queries[at++ % queries.size()], p.index, settings);
        found += h.is_valid();
        benchmark::DoNotOptimize(found);
    }
    state.counters["matched"] = static_cast<double>(found) / static_cast<double>(at);
}

// One query, for the title that one artist has in degenerate_copies copies.
std::vector<mxd::track_query> degenerate_queries() {
    mxd::track_query q;
    q.title = degenerate_title;
    q.artist = degenerate_artist;
    return {q};
}

void BM_match_floor_degenerate(benchmark::State& state) {
    const prepared& p = prepared_for(static_cast<size_t>(state.range(0)));
    const std::string title = degenerate_title;
    size_t found = 0;
    for (auto _ : state) {
        std::string key = mxd::utf8_fold_key(title);
        auto run = std::equal_range(p.floor_keys.begin(), p.floor_keys.end(), key);
        found += static_cast<size_t>(run.second - run.first);
        benchmark::DoNotOptimize(found);
    }
}

void BM_match_track_degenerate(benchmark::State& state) {
    match_with(state, mxd::match_settings{}, degenerate_queries());
}

void BM_match_track(benchmark::State& state) {
    match_with(state, mxd::match_settings{},
               prepared_for(static_cast<size_t>(state.range(0))).queries);
}

// The same with a path preference, which folds each candidate's path.
void BM_match_track_path_preference(benchmark::State& state) {
    mxd::match_settings s;
    s.path_preference = "file:///music/b";
    s.track_preference = 4;
    match_with(state, s, prepared_for(static_cast<size_t>(state.range(0))).queries);
}

// Floor and ours side by side per size.
std::vector<int64_t> sizes() {
    const char* large = std::getenv("MXD_BENCH_LARGE");
    if (large && std::string(large) == "1") return {100000, 1000000};
    return {100000};
}

void register_all() {
    for (int64_t n : sizes()) {
        benchmark::RegisterBenchmark("BM_build_floor", BM_build_floor)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(n > 100000 ? 3 : 10)
            ->UseManualTime();
        benchmark::RegisterBenchmark("BM_build_index", BM_build_index)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(n > 100000 ? 3 : 10)
            ->UseManualTime();
        benchmark::RegisterBenchmark("BM_build_paired", BM_build_paired)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(1);
    }
    for (int64_t n : sizes()) {
        benchmark::RegisterBenchmark("BM_match_floor", BM_match_floor)->Arg(n);
        benchmark::RegisterBenchmark("BM_match_floor_with_handle", BM_match_floor_with_handle)
            ->Arg(n);
        benchmark::RegisterBenchmark("BM_match_track", BM_match_track)->Arg(n);
        benchmark::RegisterBenchmark("BM_match_paired", BM_match_paired)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(1);
        benchmark::RegisterBenchmark("BM_match_floor_degenerate", BM_match_floor_degenerate)
            ->Arg(n);
        benchmark::RegisterBenchmark("BM_match_track_degenerate", BM_match_track_degenerate)
            ->Arg(n);
        benchmark::RegisterBenchmark("BM_match_track_path_preference",
                                     BM_match_track_path_preference)
            ->Arg(n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return mxd::bench::run_with_ratios(
        argc, argv, register_all,
        {{"BM_build_index", "BM_build_floor"},
         {"BM_match_track", "BM_match_floor"},
         {"BM_match_track_path_preference", "BM_match_floor"},
         {"BM_match_track", "BM_match_floor_with_handle"},
         {"BM_match_track_degenerate", "BM_match_floor_degenerate"}});
}
