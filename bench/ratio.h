#pragma once
// A main for benchmarks that compare two of their cases: runs them with the console reporter and then
// prints the CPU time of one as a multiple of the other's, e.g. "engine_frame: 1.07x the plain loop".
// Cases run with repetitions compare by their median, which a moment of noise on the machine moves least.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench_support {

// The console output, keeping each case's CPU time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        // A case's aggregates are reported after its repetitions, so its median is the last figure kept.
        for (const Run& r : runs) {
            const bool single = r.run_type == Run::RT_Iteration && r.iterations > 0;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (single || median) cpu_[r.run_name.function_name] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // CPU time of the case named `name` (the median of its repetitions, if it had any), 0 when it did not run.
    double cpu(const std::string& name) const {
        auto it = cpu_.find(name);
        return it == cpu_.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> cpu_;
};

// Runs the benchmarks and prints "label: R x what" for the CPU times of `measured` over `reference`.
inline int run_with_ratio(int argc, char** argv, const char* label, const char* measured, const char* reference,
                          const char* what) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double m = reporter.cpu(measured);
    const double r = reporter.cpu(reference);
    if (m > 0.0 && r > 0.0) std::printf("%s: %.2fx %s\n", label, m / r, what);
    return 0;
}

}  // namespace bench_support
