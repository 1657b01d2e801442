// The main of a benchmark program that compares ours with a reference: the usual table, then a
// line per pair (and per argument, such as a library size) with ours/reference from the medians.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mxd::bench {

using ratio_pairs = std::vector<std::pair<const char*, const char*>>;  // (ours, reference)

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    ratio_reporter(ratio_pairs pairs, OutputOptions options)
        : ConsoleReporter(options), pairs_(std::move(pairs)) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred) continue;
            if (!median && (run.run_type != Run::RT_Iteration || run.repetitions > 1)) continue;
            times_[run.run_name.args][run.run_name.function_name] =
                run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [size, by_name] : times_)
            for (auto [ours, reference] : pairs_) {
                auto o = by_name.find(ours), r = by_name.find(reference);
                if (o == by_name.end() || r == by_name.end() || r->second <= 0) continue;
                std::printf("ratio %s/%s%s: %.2fx (%.3g against %.3g s)\n", ours, reference,
                            size.empty() ? "" : (" " + size + " tracks").c_str(),
                            o->second / r->second, o->second, r->second);
            }
    }

private:
    ratio_pairs pairs_;
    std::map<std::string, std::map<std::string, double>> times_;
};

// Other jobs on the machine make single runs wander: by default each benchmark runs five times,
// interleaved at random with the others, and the reporter sees the medians. Flags given on the
// command line come later and win.
inline int run_repeated(int argc, char** argv, void (*register_all)(),
                        benchmark::BenchmarkReporter& reporter) {
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {repetitions, interleave, aggregates});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    register_all();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// The same, with a ratio line for each pair after the table.
inline int run_with_ratios(int argc, char** argv, void (*register_all)(), ratio_pairs pairs) {
    ratio_reporter reporter(std::move(pairs),
                            isatty(fileno(stdout)) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                   : benchmark::ConsoleReporter::OO_Tabular);
    return run_repeated(argc, argv, register_all, reporter);
}

}  // namespace mxd::bench
