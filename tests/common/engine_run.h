#pragma once
// An engine on the shipped assets (or a fixture folder) with a fresh save folder, driven frame by frame
// the way the headless runner drives it, with helpers to read the trace, the store and the events.

#include "common/test_world.h"

#include "platform/engine.h"
#include "platform/scene.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class EngineRun {
public:
    // Every game type registered; the shipped assets unless `assets_dir` is given.
    explicit EngineRun(std::filesystem::path assets_dir = {});

    platform::Engine& engine() { return *engine_; }
    platform::World& world() { return engine_->world(); }
    platform::Store& store();
    const std::filesystem::path& save_dir() const { return save_.path(); }

    // One frame of `dt` seconds (default 1/60 s); `feed` runs after the input rolled over, as the
    // runner feeds the script.
    void frame(const std::function<void()>& feed = {});
    void frames(int n);
    // Frames until `seconds` more game time has passed.
    void run_for(double seconds);
    // A frame in which the retained-UI button on the named object is clicked; false when refused.
    bool click(std::string_view object);
    // A frame in which the pointer is pressed and released (a tap) at a screen point (by default the
    // middle of the default 540 x 960 screen).
    void tap(platform::Vec2 point = {270.0f, 480.0f});
    double dt = 1.0 / 60.0;

    // Trace records of one event kind, in order.
    std::vector<nlohmann::ordered_json> records(std::string_view event) const;
    // The analytics events reported (trace "analytics"), optionally only those of a name.
    std::vector<nlohmann::ordered_json> reported(std::string_view name = {}) const;
    // Objects named in "sound" trace records, in order.
    std::vector<std::string> sounds() const;
    // The loaded scene's name.
    std::string scene_name();

private:
    TempDir save_;
    platform::TypeRegistry types_;
    std::unique_ptr<platform::Engine> engine_;
};

// Enemies placed in a shipped level scene file.
int enemies_in_level(int level);

}  // namespace testing_support
