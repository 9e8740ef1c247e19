// Reads and writes of the persistent integers and analytics reports. A warmed read should not allocate:
// the "allocs" counter reports C++ heap allocations per read (SQLite keeps its own page cache).

#include "common/alloc_counter.h"
#include "platform/analytics.h"
#include "platform/store.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

namespace {


// A fresh save folder for one benchmark, removed afterwards.
struct TempSave {
    TempSave() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sealcast_bench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern;
    }
    ~TempSave() { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

void BM_StoreGetInt(benchmark::State& state) {
    TempSave save;
    platform::SaveDatabase database(save.dir);
    platform::Store store(database);
    for (int i = 0; i < 50; ++i) store.set_int("key_" + std::to_string(i), i);
    benchmark::DoNotOptimize(store.get_int("key_7"));  // warm
    testing_support::AllocationCounter allocations;
    for (auto _ : state) benchmark::DoNotOptimize(store.get_int("key_7"));
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations.count()),
                                                  benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StoreGetInt);

void BM_StoreSetInt(benchmark::State& state) {
    TempSave save;
    platform::SaveDatabase database(save.dir);
    platform::Store store(database);
    int value = 0;
    for (auto _ : state) store.set_int("score", ++value);
}
BENCHMARK(BM_StoreSetInt)->Unit(benchmark::kMicrosecond);

void BM_AnalyticsReportEvent(benchmark::State& state) {
    TempSave save;
    platform::SaveDatabase database(save.dir);
    platform::Analytics analytics(database, [](const std::vector<platform::SentEvent>&) {});
    const platform::EventParams params = {{"level", 3}, {"result", std::string("win")}};
    for (auto _ : state) analytics.report_event("level_end", params);
}
BENCHMARK(BM_AnalyticsReportEvent)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
