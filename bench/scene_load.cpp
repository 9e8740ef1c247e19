// Load time of a generated 500-object scene file against parsing the same JSON alone.

#include "common/test_world.h"
#include "platform/assets.h"

#include "ratio.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace {

// Both cases use one scene.json, written by a shared fixture: one loads it into a World, the other
// only parses it, and main prints the ratio of their median CPU times. Marker gives each object a
// component to fill, so its registered name and field names must match the keys make_scene writes.
class Marker : public platform::Component {
public:
    float speed = 0;
    int count = 0;
    platform::Vec3 offset{0};
    static void describe(platform::TypeBuilder<Marker>& t) {
        t.field("speed", &Marker::speed);
        t.field("count", &Marker::count);
        t.field("offset", &Marker::offset);
    }
};

// Object 3, for example, is tagged Enemy, sits at (3, 0, 1.5) and has a Marker with speed 0.3 and
// count 3.
std::string make_scene(int objects) {
    nlohmann::json scene;
    scene["objects"] = nlohmann::json::array();
    for (int i = 0; i < objects; ++i) {
        scene["objects"].push_back({{"name", "object " + std::to_string(i)},
                                    {"tag", i % 2 ? "Enemy" : "Untagged"},
                                    {"position", {i, 0, i * 0.5}},
                                    {"rotation", {0, i % 360, 0}},
                                    {"components", {{{"type", "Marker"}, {"speed", i * 0.1}, {"count", i}, {"offset", {1, 2, 3}}}}}});
    }
    return scene.dump(2);
}

struct Fixture {
    testing_support::TempDir dir;
    std::string text;
    Fixture() {
        text = make_scene(500);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a case reads it.
        std::ofstream(dir.path() / "scene.json") << text;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_SceneLoad(benchmark::State& state) {
    platform::TypeRegistry types;
    types.add<Marker>("Marker");
    platform::Assets assets(fixture().dir.path(), types);
    for (auto _ : state) {
        // A new World per iteration keeps objects from piling up; its construction and destruction
        // are timed too.
        platform::World world(types);
        auto roots = assets.load_scene_file(world, "scene.json");
        benchmark::DoNotOptimize(roots.data());
    }
}
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ParseJsonOnly(benchmark::State& state) {
    for (auto _ : state) {
        std::ifstream in(fixture().dir.path() / "scene.json");
        auto j = nlohmann::json::parse(in);
        benchmark::DoNotOptimize(j.size());
    }
}
BENCHMARK(BM_ParseJsonOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // The case names are lookup keys: if one matches no case that ran, its time reads 0 and no
    // ratio is printed.
    return bench_support::run_with_ratio(argc, argv, "scene_load", "BM_SceneLoad", "BM_ParseJsonOnly", "the JSON parse");
}
