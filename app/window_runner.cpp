// The window runner: poll the window, feed the script, run the frame, draw it, play its sounds, swap.
// The host drives the frames: a loop on the desktop, the page's animation frames in the browser, where
// run_window returns before the first frame; so the run's state lives in a session on the heap.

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
#include <memory>

namespace {

platform::WindowOptions window_options_of(const RunOptions& options) {
    platform::WindowOptions w;
    w.width = options.engine.screen_width;
    w.height = options.engine.screen_height;
    // Frames take real time, or the fixed frame time when a screenshot is asked for.
    w.vsync = !options.screenshot.has_value();
    return w;
}

platform::EngineOptions engine_options_of(const RunOptions& options, const platform::Window& window) {
    platform::EngineOptions e = options.engine;
    e.screen_width = window.width();
    e.screen_height = window.height();
    return e;
}

// One run in the window, from the window's opening to the quit.
class WindowSession {
public:
    WindowSession(const platform::TypeRegistry& types, const RunOptions& options)
        : options_(options),
          window_(window_options_of(options_)),
          feeder_(options_.input_file),
          engine_(types, engine_options_of(options_, window_)),
          sound_(*engine_.services().audio),
          renderer_(engine_.options().assets_dir) {
        if (!sound_.is_open()) std::cerr << "sealcast: note: " << sound_.error() << "; playing without sound\n";
        engine_.load_scene(options_.scene ? resolve_scene(engine_.scenes(), *options_.scene) : 0);
        last_ = window_.seconds();
    }

    // One frame; false once the run is over (quit, time up or a failure).
    bool frame() {
        try {
            const double now = engine_.world().time().time();
            if (options_.seconds && now >= *options_.seconds - 1e-9) return false;
            const double wall = window_.seconds();
            const double dt = options_.screenshot ? options_.frame_time
                                                  : std::clamp(wall - last_, 0.0, static_cast<double>(platform::Clock::k_max_frame));
            last_ = wall;
            platform::Input& input = *engine_.services().input;
            engine_.begin_frame(dt);
            const platform::WindowEvents events = window_.poll(input);
            if (events.resized) engine_.set_screen(window_.width(), window_.height());
            if (events.quit) engine_.world().request_quit();
            feeder_.feed(engine_, now + dt);
            const bool running = engine_.frame(dt);
            renderer_.draw_world(engine_.world(), window_.width(), window_.height());
            sound_.pump();
            window_.swap();
            if (++frames_ == 1) platform::report_ready();
            return running;
        } catch (...) {
            exit_code_ = report_current_exception();
            return false;
        }
    }

    // After the last frame: the screenshot and the quit callbacks, unless the run failed.
    void finish() {
        if (exit_code_ != 0) return;
        try {
            if (options_.screenshot) {
                // The last frame, drawn again into the back buffer and read before any swap.
                renderer_.draw_world(engine_.world(), window_.width(), window_.height());
                platform::RgbaImage picture;
                renderer_.read_pixels(window_.width(), window_.height(), picture);
                platform::write_png(*options_.screenshot, picture);
            }
            engine_.quit();
        } catch (...) {
            exit_code_ = report_current_exception();
        }
    }

    platform::Engine& engine() { return engine_; }
    int frames() const { return frames_; }
    int exit_code() const { return exit_code_; }

private:
    RunOptions options_;
    platform::Window window_;
    ScriptFeeder feeder_;
    platform::Engine engine_;
    platform::AudioDevice sound_;
    platform::GlRenderer renderer_;
    double last_ = 0.0;
    int frames_ = 0;
    int exit_code_ = 0;
};

// The session running now, for the page's script interface.
std::shared_ptr<WindowSession> g_running;

}  // namespace

platform::Engine* running_engine() { return g_running ? &g_running->engine() : nullptr; }

int frames_drawn() { return g_running ? g_running->frames() : 0; }

int run_window(const platform::TypeRegistry& types, const RunOptions& options) {
    auto session = std::make_shared<WindowSession>(types, options);
    g_running = session;
    platform::run_frames([session] { return session->frame(); },
                         [session] {
                             session->finish();
                             g_running.reset();
                         });
    // In the browser no frame has run yet: the page hears of a later failure itself.
    return session->exit_code();
}
