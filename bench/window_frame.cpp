// Frames per second of level 20 with every enemy running, in a 540 x 960 window on a virtual display
// (Mesa's software renderer under Xvfb), and its ratio to an empty frame (clear and swap) of the same
// window. A frame is the whole of it: events, the engine frame, drawing and the swap. Target: 60 fps.

#include "common/engine_run.h"
#include "common/virtual_display.h"
#include "platform/animation.h"
#include "platform/gl_renderer.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/services.h"
#include "platform/time.h"
#include "platform/window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

constexpr int k_width = 540;
constexpr int k_height = 960;

std::unique_ptr<platform::Window> open_window(benchmark::State& state) {
    auto& display = testing_support::VirtualDisplay::shared();
    if (!display.available()) {
        state.SkipWithError(display.why().c_str());
        return nullptr;
    }
    platform::WindowOptions o;
    o.width = k_width;
    o.height = k_height;
    o.vsync = false;
    return std::make_unique<platform::Window>(o);
}

// Seconds per empty frame, over `frames` frames.
double empty_frame_seconds(platform::Window& window, platform::GlRenderer& renderer, int frames) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        renderer.draw_empty(window.width(), window.height());
        window.swap();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

void BM_EmptyFrame(benchmark::State& state) {
    auto window = open_window(state);
    if (!window) return;
    platform::GlRenderer renderer(SEALCAST_ASSETS_DIR);
    for (auto _ : state) {
        renderer.draw_empty(window->width(), window->height());
        window->swap();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

// Until the level scenes carry their own look: a camera on the hero, a ground, hands and a capsule body
// with a toon outline material on every enemy, so that the frame draws what a level will draw.
void add_stand_in_look(platform::World& world) {
    auto shader = std::make_shared<platform::Shader>();
    shader->name = "Toon/Outline";
    shader->lighting = platform::ShaderLighting::toon;
    shader->outline = true;
    auto skin = std::make_shared<platform::Material>();
    skin->shader = shader;
    skin->color = platform::Color{0.8f, 0.3f, 0.3f, 1.0f};
    skin->set_float("_Outline", 0.02f);
    auto ground = std::make_shared<platform::Material>();
    ground->color = platform::Color{0.35f, 0.55f, 0.3f, 1.0f};
    auto look = [&](platform::ObjectRef o, const char* mesh, const platform::MaterialRef& m) {
        auto r = o.add<platform::Renderer>();
        r->mesh = platform::primitive_mesh(mesh);
        r->set_shared_material(m);
    };
    platform::ObjectRef hero = world.find("Hero");
    if (hero && !platform::Camera::main(world)) {
        platform::ObjectRef cam = world.create_object("Main Camera", hero);
        cam.set_local_position(platform::Vec3(0.0f, 1.6f, 0.0f));
        cam.add<platform::Camera>();
        for (float x : {-0.3f, 0.3f}) {
            platform::ObjectRef hand = world.create_object("Hand", cam);
            hand.set_local_position(platform::Vec3(x, -0.35f, 0.7f));
            hand.set_local_scale(platform::Vec3(0.12f, 0.12f, 0.3f));
            look(hand, "capsule", skin);
        }
    }
    platform::ObjectRef floor = world.create_object("Ground");
    floor.set_local_scale(platform::Vec3(80.0f, 1.0f, 80.0f));
    look(floor, "plane", ground);
    for (const platform::ObjectRef& e : world.find_with_tag("Enemy")) {
        platform::ObjectRef body = world.create_object("Body", e);
        body.set_local_position(platform::Vec3(0.0f, 1.0f, 0.0f));
        look(body, "capsule", skin);
        platform::ObjectRef head = world.create_object("Head", body);
        head.set_local_position(platform::Vec3(0.0f, 1.2f, 0.0f));
        head.set_local_scale(platform::Vec3(0.6f));
        look(head, "sphere", skin);
    }
}

void level20_frames(benchmark::State& state, bool stand_in) {
    auto window = open_window(state);
    if (!window) return;
    platform::GlRenderer renderer(SEALCAST_ASSETS_DIR);
    testing_support::EngineRun run;
    run.engine().set_screen(window->width(), window->height());
    run.engine().load_scene(20);
    if (stand_in) add_stand_in_look(run.world());
    platform::Input& input = *run.engine().services().input;
    auto frame = [&] {
        run.frame([&] { window->poll(input); });
        renderer.draw_world(run.world(), window->width(), window->height());
        window->swap();
    };
    // Past the opening fade, Play pressed, and a moment for the enemies to start running.
    while (run.world().time().time() < 1.5) frame();
    if (!run.click("Play")) {
        state.SkipWithError("level 20 has no Play button to press");
        return;
    }
    for (int i = 0; i < 12; ++i) frame();
    const double empty = empty_frame_seconds(*window, renderer, 120);

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) frame();
    const double per_frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                             static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));

    int running = 0;
    int enemies = 0;
    for (const platform::ObjectRef& e : run.world().find_with_tag("Enemy")) {
        ++enemies;
        if (auto a = e.get_in_children<platform::Animator>(); a && a->get_bool("Run")) ++running;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["empty_fps"] = 1.0 / empty;
    // How many empty frames one level frame costs: frame time over empty frame time.
    state.counters["ratio"] = per_frame / empty;
    state.counters["enemies"] = enemies;
    state.counters["running"] = running;
    state.counters["meshes"] = renderer.stats().meshes;
    state.counters["ui_items"] = renderer.stats().ui_items;
}
void BM_Level20Frame(benchmark::State& state) { level20_frames(state, false); }
BENCHMARK(BM_Level20Frame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

void BM_Level20FrameWithStandInLook(benchmark::State& state) { level20_frames(state, true); }
BENCHMARK(BM_Level20FrameWithStandInLook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
