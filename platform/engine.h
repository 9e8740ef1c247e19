#pragma once
// The engine: every service, the world and the scene manager, owned together and wired to each other.
// The headless runner, the window runner, tests and benchmarks all run this same engine; only where
// input comes from and whether frames are drawn differ.

#include "platform/assets.h"
#include "platform/scene.h"
#include "platform/scene_manager.h"
#include "platform/services.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <memory>
#include <optional>

namespace platform {

class SaveDatabase;

struct EngineOptions {
    std::filesystem::path assets_dir;
    // Save folder holding the save database and the analytics transport's file.
    std::filesystem::path save_dir;
    std::optional<std::filesystem::path> trace_file;
    std::vector<std::string> watches;
    uint64_t seed = 1;
    // The screen in pixels, headless and in a window alike: a phone held upright.
    int screen_width = 540;
    int screen_height = 960;
    bool echo_log = true;
    bool keep_trace = false;  // keep trace records in memory (tests)
};

class Engine {
public:
    // Creates every service. Throws BadInput for a bad save folder, trace file or build list.
    Engine(const TypeRegistry& types, EngineOptions options);
    ~Engine();

    World& world() { return *world_; }
    Services& services() { return world_->services(); }
    Assets& assets() { return *assets_; }
    SceneManager& scenes() { return *scenes_; }
    const EngineOptions& options() const { return options_; }

    // Loads a scene at once by build index or name (start-up).
    void load_scene(int build_index);
    // Starts a frame: input rolls over to this frame, the debug draw list empties. Feed input after it.
    void begin_frame(double dt);
    // Runs one frame of `dt` seconds; returns false once quit was requested.
    bool frame(double dt);
    // Runs the quit callbacks.
    void quit();

    // Presses and releases the retained-UI button on the active object of that name, through the same
    // path a pointer takes; false when there is none. Set by the retained UI.
    std::function<bool(std::string_view object)> on_click;

    int screen_width() const { return screen_width_; }
    int screen_height() const { return screen_height_; }
    void set_screen(int width, int height);

private:
    void record_watches();

    EngineOptions options_;
    std::unique_ptr<World> world_;
    std::unique_ptr<Assets> assets_;
    std::unique_ptr<SceneManager> scenes_;
    std::unique_ptr<SaveDatabase> database_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Analytics> analytics_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<Log> log_;
    std::unique_ptr<Random> random_;
    std::unique_ptr<Trace> trace_;
    std::unique_ptr<Gui> gui_;
    std::unique_ptr<Audio> audio_;
    std::unique_ptr<Ui> ui_;
    std::unique_ptr<Physics> physics_;
    int screen_width_;
    int screen_height_;
};

}  // namespace platform
