// Cost of one engine frame with 1,000 objects, each with one behaviour doing a trivial per-frame update,
// against a plain loop over 1,000 virtual calls in the same run.

#include "common/test_world.h"
#include "platform/scene.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

class Spinner : public platform::Component {
public:
    float angle = 0;
    void update() override { angle += 1.0f; }
};

struct PlainBase {
    virtual ~PlainBase() = default;
    virtual void update() = 0;
};
// Not inlined, like the engine's calls into components defined in other units.
struct PlainSpinner : PlainBase {
    float angle = 0;
    __attribute__((noinline)) void update() override { angle += 1.0f; }
};

constexpr int k_objects = 1000;

void BM_EngineFrame(benchmark::State& state) {
    testing_support::TestWorld tw;
    tw.types.add<Spinner>("Spinner");
    tw.world->services().trace = nullptr;
    for (int i = 0; i < k_objects; ++i) tw.world->create_object("o").add<Spinner>();
    tw.world->frame(0.0);  // starts
    for (auto _ : state) tw.world->frame(0.0);  // a frame without fixed steps: per-frame work only
    state.SetItemsProcessed(state.iterations() * k_objects);
}
BENCHMARK(BM_EngineFrame);

void BM_PlainVirtualLoop(benchmark::State& state) {
    std::vector<std::unique_ptr<PlainBase>> items;
    for (int i = 0; i < k_objects; ++i) items.push_back(std::make_unique<PlainSpinner>());
    benchmark::DoNotOptimize(items.data());
    for (auto _ : state) {
        for (auto& it : items) it->update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * k_objects);
}
BENCHMARK(BM_PlainVirtualLoop);

}  // namespace

BENCHMARK_MAIN();
