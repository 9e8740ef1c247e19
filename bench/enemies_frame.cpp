// Cost of one whole engine frame of a level with the hero casting and 1,000 enemies running at it: each
// enemy tags itself by distance, turns to the hero and moves, its animator advances, and the hero turns
// toward the nearest enemy. Reported per frame and per enemy.

#include "common/level_world.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int k_enemies = 1000;
constexpr double k_dt = 1.0 / 60.0;
// Enemies start 20 to 29 units away at 1 unit/s; they are put back before any can reach the hero.
constexpr int k_frames_between_resets = 900;

void BM_EnemiesFrame(benchmark::State& state) {
    testing_support::LevelWorld level;
    level.tw.world->services().trace = nullptr;
    std::vector<platform::ObjectRef> enemies;
    std::vector<platform::Vec3> starts;
    for (int i = 0; i < k_enemies; ++i) {
        const float angle = 6.2831853f * static_cast<float>(i) / k_enemies;
        const float radius = 20.0f + 9.0f * static_cast<float>(i % 10) / 10.0f;
        const platform::Vec3 at(radius * std::sin(angle), 0.0f, radius * std::cos(angle));
        enemies.push_back(level.add_enemy(at, 1.0f));
        starts.push_back(at);
    }
    level.begin(k_dt);
    level.play();
    level.frame(k_dt);  // every enemy has started running

    int frames = 0;
    for (auto _ : state) {
        level.tw.world->frame(k_dt);
        if (++frames == k_frames_between_resets) {
            state.PauseTiming();
            for (int i = 0; i < k_enemies; ++i) enemies[static_cast<size_t>(i)].set_position(starts[static_cast<size_t>(i)]);
            frames = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * k_enemies);
    state.counters["per_enemy"] = benchmark::Counter(static_cast<double>(state.iterations()) * k_enemies,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (level.game().timerEnd != 0.0f) state.SkipWithError("an enemy reached the hero during the run");
}
// The median of five runs, which a moment of noise on the machine moves least.
BENCHMARK(BM_EnemiesFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
