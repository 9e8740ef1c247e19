// The headless runner and the input-script feeder.

#include "app/runner.h"

#include "platform/compat.h"
#include "platform/error.h"
#include "platform/input.h"
#include "platform/input_script.h"
#include "platform/time.h"

using platform::BadInput;
using platform::ScriptEvent;

// Runs the game without a window in fixed time steps and turns scripted events into engine input.
// Each turn of the loop begins a frame, lets the feeder apply the events now due, and then runs
// the frame, so input is in place before the frame uses it. The feeder's state holds the script
// and whether a tap still awaits its release.
struct ScriptFeeder::State {
    platform::InputScript script;
    bool release_pending = false;
};

ScriptFeeder::ScriptFeeder(std::optional<std::filesystem::path> file) : state_(std::make_shared<State>()) {
    if (file) state_->script = platform::InputScript::parse_file(*file);
}

void ScriptFeeder::feed(platform::Engine& engine, double time) {
    platform::Input& input = *engine.services().input;
    // The release left over from the last call comes before new events, so a tap stays down for
    // one whole frame and a new press due now is not undone.
    if (state_->release_pending) {
        input.set_pointer_down(false);
        state_->release_pending = false;
    }
    for (const ScriptEvent& e : state_->script.take_due(time)) {
        const std::string where = state_->script.source_name() + ":" + std::to_string(e.line);
        switch (e.verb) {
            case ScriptEvent::Verb::move: input.set_pointer_position({e.x, e.y}); break;
            case ScriptEvent::Verb::press: input.set_pointer_down(true); break;
            case ScriptEvent::Verb::release: input.set_pointer_down(false); break;
            case ScriptEvent::Verb::tap:
                input.set_pointer_position({e.x, e.y});
                input.set_pointer_down(true);
                state_->release_pending = true;
                break;
            case ScriptEvent::Verb::stick: input.set_joystick(e.x, e.y); break;
            case ScriptEvent::Verb::axis:
                if (!input.set_axis_raw(e.name, e.x)) throw BadInput(where + ": no axis named \"" + e.name + "\"");
                break;
            case ScriptEvent::Verb::button:
                if (!input.set_button(e.name, e.down)) throw BadInput(where + ": no button named \"" + e.name + "\"");
                break;
            case ScriptEvent::Verb::click:
                // An unset click handler and a click that finds no button are both reported as bad
                // input, with the script's name and line.
                if (!engine.on_click || !engine.on_click(e.name)) {
                    throw BadInput(where + ": no active button on an object named \"" + e.name + "\"");
                }
                break;
            case ScriptEvent::Verb::screen:
                engine.set_screen(static_cast<int>(e.x), static_cast<int>(e.y));
                break;
            case ScriptEvent::Verb::quit: engine.world().request_quit(); break;
        }
    }
}

int resolve_scene(const platform::SceneManager& scenes, const std::string& scene) {
    int index = -1;
    const auto* end = scene.data() + scene.size();
    // The text counts as an index only if the number uses all of it: "3" is index 3, while "3a" is
    // looked up by name. A scene whose name is itself a number must therefore be chosen by its
    // index.
    auto [ptr, ec] = std::from_chars(scene.data(), end, index);
    if (ec == std::errc() && ptr == end) {
        if (index >= 0 && index < static_cast<int>(scenes.build_list().size())) return index;
        throw BadInput("--scene: no scene with build index " + scene);
    }
    index = scenes.index_of(scene);
    if (index < 0) throw BadInput("--scene: no scene named \"" + scene + "\" in the build list");
    return index;
}

int run_headless(const platform::TypeRegistry& types, const RunOptions& options) {
    ScriptFeeder feeder(options.input_file);
    platform::Engine engine(types, options.engine);
    engine.load_scene(options.scene ? resolve_scene(engine.scenes(), *options.scene) : 0);
    const double dt = options.frame_time;
    while (true) {
        const double now = engine.world().time().time();
        // The small tolerance absorbs rounding in the summed frame times, so that a limit of 1 s
        // ends after 60 frames of 1/60 s and not 61.
        if (options.seconds && now >= *options.seconds - 1e-9) break;
        engine.begin_frame(dt);
        // `now` was read before the frame began, so adding dt takes in events up to the frame's
        // end: one at 0.01 s is applied in the first frame.
        feeder.feed(engine, now + dt);
        if (!engine.frame(dt)) break;
    }
    engine.quit();
    return 0;
}
