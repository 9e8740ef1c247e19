// Start-up of a level with 20,000 enemies: each enemy's start finds the hero by name. The enemies come
// first in the scene and the hero last, so a lookup that walked the scene would pass every enemy.
// Reported per frame (the first frame, which runs every start) and per enemy.

#include "common/test_world.h"

#include "level/Enemy.h"

#include "platform/animation.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int k_enemies = 20000;

void BM_EnemiesStart(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto tw = std::make_unique<testing_support::TestWorld>();
        tw->types.add<platform::Animator>("Animator");
        tw->types.add<Enemy>("Enemy");
        tw->world->services().trace = nullptr;
        platform::World& w = *tw->world;
        for (int i = 0; i < k_enemies; ++i) {
            platform::ObjectRef e = w.create_object("Enemy");
            e.set_tag("Enemy");
            platform::ObjectRef model = w.create_object("Model", e);
            model.add<platform::Animator>();
            e.add<Enemy>()->Model = model;
        }
        w.create_object("Hero");
        w.create_object("GameManager");
        state.ResumeTiming();
        w.frame(1.0 / 60.0);  // every start runs here
        state.PauseTiming();
        tw.reset();
        state.ResumeTiming();
    }
    state.counters["per_enemy"] = benchmark::Counter(static_cast<double>(state.iterations()) * k_enemies,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EnemiesStart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
