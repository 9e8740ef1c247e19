#pragma once
// A main for benchmarks that compare two of their cases: runs them with the console reporter and then
// prints the CPU time of one as a multiple of the other's, e.g. "engine_frame: 1.07x the plain loop".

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
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) cpu_[r.benchmark_name()] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // CPU time of `name`, 0 when it did not run.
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
