#pragma once
// A player's finger on a shipped level: strokes drawn on the on-screen joystick widget with the pointer
// (press on the stick, push it to its rim, let go), so seals reach the hero's casting by the same path a
// touch takes.

#include "common/engine_run.h"

#include "platform/math.h"

#include <string>
#include <vector>

namespace testing_support {

// Stroke directions, +x right and +y up.
inline const platform::Vec2 k_stroke_up{0.0f, 1.0f};
inline const platform::Vec2 k_stroke_down{0.0f, -1.0f};
inline const platform::Vec2 k_stroke_right{1.0f, 0.0f};
inline const platform::Vec2 k_stroke_left{-1.0f, 0.0f};

class SealHand {
public:
    explicit SealHand(EngineRun& run) : run_(run) {}

    // One stroke: a frame pressing on the stick's centre, a frame pushed to its rim along `direction`,
    // a frame letting go. False when the stick is not on screen.
    bool stroke(platform::Vec2 direction);
    // Both strokes of a seal; it is cast at the second release.
    bool seal(platform::Vec2 first, platform::Vec2 second);

private:
    // The stick's centre and its travel in screen pixels; false when it is hidden.
    bool stick(platform::Vec2& centre, float& travel);
    void pointer_frame(platform::Vec2 position, bool down);

    EngineRun& run_;
};

// Loads level scene `level` of the shipped assets with the stored level set to it (so that the level-1
// tutorial shows only on level 1), takes out the level's own enemies and waypoints, puts an enemy from
// the enemy template at each of `enemies` with speed `speed`, named "Enemy 1", "Enemy 2" ..., and runs
// the level's first frame.
void load_level_with_enemies(EngineRun& run, int level, const std::vector<platform::Vec3>& enemies, float speed);

}  // namespace testing_support
