// Cost of one engine frame with 1,000 objects, each with one behaviour doing a trivial per-frame update,
// against a plain loop over 1,000 virtual calls in the same run.

#include "common/test_world.h"
#include "platform/scene.h"

#include "ratio.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Two behaviour types, alternating, so that neither side's calls can be devirtualised by the compiler.
class Spinner : public platform::Component {
public:
    float angle = 0;
    void update() override { angle += 1.0f; }
};
class Counter : public platform::Component {
public:
    int count = 0;
    void update() override { ++count; }
};

struct PlainBase {
    virtual ~PlainBase() = default;
    virtual void update() = 0;
};
struct PlainSpinner : PlainBase {
    float angle = 0;
    void update() override { angle += 1.0f; }
};
struct PlainCounter : PlainBase {
    int count = 0;
    void update() override { ++count; }
};

constexpr int k_objects = 1000;

void BM_EngineFrame(benchmark::State& state) {
    testing_support::TestWorld tw;
    tw.types.add<Spinner>("Spinner");
    tw.types.add<Counter>("Counter");
    tw.world->services().trace = nullptr;
    for (int i = 0; i < k_objects; ++i) {
        platform::ObjectRef o = tw.world->create_object("o");
        if (i % 2) {
            o.add<Counter>();
        } else {
            o.add<Spinner>();
        }
    }
    tw.world->frame(0.0);  // starts
    for (auto _ : state) tw.world->frame(0.0);  // a frame without fixed steps: per-frame work only
    state.SetItemsProcessed(state.iterations() * k_objects);
}
BENCHMARK(BM_EngineFrame)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PlainVirtualLoop(benchmark::State& state) {
    std::vector<std::unique_ptr<PlainBase>> items;
    for (int i = 0; i < k_objects; ++i) {
        if (i % 2) {
            items.push_back(std::make_unique<PlainCounter>());
        } else {
            items.push_back(std::make_unique<PlainSpinner>());
        }
    }
    benchmark::DoNotOptimize(items.data());
    for (auto _ : state) {
        for (auto& it : items) it->update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * k_objects);
}
BENCHMARK(BM_PlainVirtualLoop)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::run_with_ratio(argc, argv, "engine_frame", "BM_EngineFrame", "BM_PlainVirtualLoop", "the plain loop of virtual calls");
}
