// The window runner: poll the window, feed the script, run the frame, draw it, play its sounds, swap.
// The host drives the frames: a loop on the desktop, the page's animation frames in the browser.

#include "app/window_runner.h"

#include "app/cli.h"
#include "platform/audio_device.h"
#include "platform/gl_renderer.h"
#include "platform/host.h"
#include "platform/input.h"
#include "platform/time.h"
#include "platform/window.h"

#include <algorithm>
#include <iostream>

namespace {

platform::Engine* g_running = nullptr;
int g_frames = 0;

}  // namespace

platform::Engine* running_engine() { return g_running; }

int frames_drawn() { return g_frames; }

int run_window(const platform::TypeRegistry& types, const RunOptions& options) {
    platform::WindowOptions window_options;
    window_options.width = options.engine.screen_width;
    window_options.height = options.engine.screen_height;
    const bool fixed_time = options.screenshot.has_value();
    window_options.vsync = !fixed_time;
    platform::Window window(window_options);

    ScriptFeeder feeder(options.input_file);
    platform::EngineOptions engine_options = options.engine;
    engine_options.screen_width = window.width();
    engine_options.screen_height = window.height();
    platform::Engine engine(types, engine_options);
    platform::AudioDevice sound(*engine.services().audio);
    if (!sound.is_open()) std::cerr << "sealcast: note: " << sound.error() << "; playing without sound\n";
    platform::GlRenderer renderer(engine_options.assets_dir);
    engine.load_scene(options.scene ? resolve_scene(engine.scenes(), *options.scene) : 0);

    platform::Input& input = *engine.services().input;
    double last = window.seconds();
    int exit_code = 0;
    g_running = &engine;
    g_frames = 0;
    const auto frame = [&]() -> bool {
        try {
            const double now = engine.world().time().time();
            if (options.seconds && now >= *options.seconds - 1e-9) return false;
            const double wall = window.seconds();
            const double dt =
                fixed_time ? options.frame_time : std::clamp(wall - last, 0.0, static_cast<double>(platform::Clock::k_max_frame));
            last = wall;
            engine.begin_frame(dt);
            const platform::WindowEvents events = window.poll(input);
            if (events.resized) engine.set_screen(window.width(), window.height());
            if (events.quit) engine.world().request_quit();
            feeder.feed(engine, now + dt);
            const bool running = engine.frame(dt);
            renderer.draw_world(engine.world(), window.width(), window.height());
            sound.pump();
            window.swap();
            if (++g_frames == 1) platform::report_ready();
            return running;
        } catch (...) {
            exit_code = report_current_exception();
            return false;
        }
    };
    const auto done = [&]() {
        g_running = nullptr;
        if (exit_code != 0) return;
        try {
            if (options.screenshot) {
                // The last frame, drawn again into the back buffer and read before any swap.
                renderer.draw_world(engine.world(), window.width(), window.height());
                platform::RgbaImage picture;
                renderer.read_pixels(window.width(), window.height(), picture);
                platform::write_png(*options.screenshot, picture);
            }
            engine.quit();
        } catch (...) {
            exit_code = report_current_exception();
        }
    };
    platform::run_frames(frame, done);
    return exit_code;
}
