// Ours and its reference timed in alternating rounds: each round runs one side and then the other
// back to back (the side that goes first changes every round), and the ratio is the median of the
// rounds' own ratios. The machines these run on change speed by a third and more from one second
// to the next when other work shares them; a round sees the same machine on both of its sides, so
// such a change moves both alike, and the median leaves out the rounds it split. Medians of the
// two sides measured apart, as repetitions are, can land on different speeds of the machine.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace mxd::bench {

// The table's run (MXD_BENCH_LARGE=1, as scripts/bench runs): `in_table_run` rounds; any other
// run checks that the work runs, in 3.
inline int rounds_for(int in_table_run) {
    const char* large = std::getenv("MXD_BENCH_LARGE");
    return large && std::string(large) == "1" ? in_table_run : 3;
}

// Seconds that work() takes.
template <class Work>
double seconds_of(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds per item of one pass of one() over every item; what one() returns (a count) is summed
// and kept, so the work cannot be left out.
template <class Items, class One>
double seconds_per_item(const Items& items, One&& one) {
    std::size_t sink = 0;
    const double seconds = seconds_of([&] {
        for (const auto& item : items) sink += one(item);
        benchmark::DoNotOptimize(sink);
    });
    return seconds / static_cast<double>(items.size());
}

inline double median_of(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2) return *middle;
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

struct paired_figures {
    double ours = 0;       // median seconds of a run of ours
    double reference = 0;  // median seconds of a run of the reference
    double ratio = 0;      // median of the rounds' ours / reference
};

// Runs `rounds` rounds; each side is a callable that runs once and returns the seconds it took
// (so a side can leave its own set-up out of the time).
template <class Ours, class Reference>
paired_figures paired_rounds(int rounds, Ours&& ours, Reference&& reference) {
    std::vector<double> o, r, ratios;
    for (int i = 0; i < rounds; ++i) {
        double a, b;
        if (i % 2 == 0) {
            a = ours();
            b = reference();
        } else {
            b = reference();
            a = ours();
        }
        o.push_back(a);
        r.push_back(b);
        if (b > 0) ratios.push_back(a / b);
    }
    return {median_of(o), median_of(r), median_of(ratios)};
}

// The figures as the benchmark's counters, which the table reads.
inline void report(benchmark::State& state, const paired_figures& f, int rounds) {
    state.counters["ours_s"] = f.ours;
    state.counters["reference_s"] = f.reference;
    state.counters["ratio"] = f.ratio;
    state.counters["rounds"] = rounds;
}

// paired_rounds, reported as the benchmark's counters; the figures are returned for counters of
// the caller's own.
template <class Ours, class Reference>
paired_figures run_paired(benchmark::State& state, int rounds, Ours&& ours, Reference&& reference) {
    const paired_figures f = paired_rounds(rounds, ours, reference);
    report(state, f, rounds);
    return f;
}

}  // namespace mxd::bench
