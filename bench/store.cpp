// Reads and writes of the persistent integers and analytics reports. A warmed read should not allocate:
// the "allocs" counter reports C++ heap allocations per read (SQLite keeps its own page cache).

#include "platform/analytics.h"
#include "platform/store.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

namespace {

std::atomic<long> g_allocations{0};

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
    const long before = g_allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(store.get_int("key_7"));
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before),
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

// Counts allocations. GCC takes the malloc inside the replaced operator new for a mismatch with free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

BENCHMARK_MAIN();
