#pragma once
// The autoplay: a player bot that plays the levels headless through the same input a player gives. It
// reads the scene as a player sees it (where the enemies stand and whether they are near, whether the
// casting panel shows or the cooldown hides it, which panel is up), draws both strokes of each seal on
// the on-screen joystick with the pointer, and presses Play, Next and Restart through the retained UI.
// It never calls game code.

#include "app/runner.h"

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/scene.h"

#include <array>
#include <ostream>
#include <string>
#include <vector>

// The bot. Call feed() after each Engine::begin_frame, before Engine::frame.
class AutoplayBot {
public:
    // Plays until the level numbered `last_level` has been won.
    AutoplayBot(platform::Engine& engine, std::ostream& out, int last_level = 20);

    // Looks at the scene and gives this frame's input.
    void feed();
    // True once the last level is won, or the bot gave up (out of time, or a level lost a few times in a row).
    bool done() const { return done_; }
    // Prints the closing summary.
    void summary();
    // Ends the run before the last level (out of time).
    void stop() {
        gave_up_ = true;
        done_ = true;
    }
    // 0 when every level played was won up to the last one, 1 otherwise.
    int exit_code() const { return lost_ == 0 && !gave_up_ ? 0 : 1; }

    int levels_won() const { return won_; }
    int levels_lost() const { return lost_; }

    // Spells the bot casts, by their seal.
    enum class Seal { earth_spikes, head_explosion, water_blast, fire_ball, lightning };
    // The two stroke directions (+x right, +y up) of a seal.
    static std::array<platform::Vec2, 2> strokes(Seal seal);

private:
    struct PointerStep {
        platform::Vec2 position;
        bool down;
    };
    // A near enemy's distance to the hero when last seen, and how fast it was closing in.
    struct Tracked {
        platform::Handle enemy;
        float distance;
        double time;
        float speed;
    };

    void on_scene_loaded();
    void finish_level(const char* result);
    bool shown(const char* name) const;
    bool stick(platform::Vec2& centre, float& travel) const;
    void queue(platform::Vec2 position, bool down);
    void queue_seal(Seal seal);
    void track_enemies(double now);
    float time_to_reach(platform::ObjectRef enemy, float distance) const;
    bool choose(Seal& seal);
    int gold() const;

    platform::Engine& engine_;
    std::ostream& out_;
    int last_level_;

    int scene_index_ = -1;
    platform::ObjectRef scene_marker_;  // an object of the loaded scene; gone once another scene loads
    int level_ = 0;           // the level being played; 0 outside a level
    double level_start_ = 0.0;
    bool played_ = false;          // Play pressed in this scene
    bool result_seen_ = false;
    bool won_level_ = false;
    bool button_pressed_ = false;  // Next or Restart pressed; waiting for the scene to change
    std::array<PointerStep, 8> steps_{};
    size_t step_head_ = 0;
    size_t step_count_ = 0;
    std::vector<platform::ObjectRef> near_;
    std::vector<Tracked> tracked_;

    int won_ = 0;
    int lost_ = 0;
    int losses_in_row_ = 0;  // losses since the last win
    double total_seconds_ = 0.0;
    bool done_ = false;
    bool gave_up_ = false;
};

// Runs the game headless from the boot scene (or the given scene) with the bot playing; prints one line
// per level and a closing summary to `out`. Returns the exit code.
int run_autoplay(const platform::TypeRegistry& types, const RunOptions& options, std::ostream& out);
