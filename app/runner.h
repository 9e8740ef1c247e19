#pragma once
// The runners of the `sealcast` command: the headless runner (fixed frame time, input from a script).

#include "platform/engine.h"
#include "platform/scene.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct RunOptions {
    platform::EngineOptions engine;
    std::optional<std::string> scene;  // name or build index; the boot scene (index 0) when absent
    std::optional<std::filesystem::path> input_file;
    std::optional<double> seconds;      // stop after this many game seconds
    double frame_time = 1.0 / 60.0;     // headless frame time
    std::optional<std::filesystem::path> screenshot;
};

// Build index of a scene given by name or by index; throws BadInput when there is no such scene.
int resolve_scene(const platform::SceneManager& scenes, const std::string& scene);

// Runs the game without a window. Returns the exit code.
int run_headless(const platform::TypeRegistry& types, const RunOptions& options);

// Feeds the input-script events due by `time` into the engine (shared by both runners).
class ScriptFeeder {
public:
    explicit ScriptFeeder(std::optional<std::filesystem::path> file);
    // Applies the events due up to `time`; a tap's release comes one frame after its press.
    void feed(platform::Engine& engine, double time);

private:
    struct State;
    std::shared_ptr<State> state_;
};
