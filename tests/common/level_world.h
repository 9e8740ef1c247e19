#pragma once
// A level's combat built in code: the level controller, the hero with its casting, hands, spell anchor
// and casting panels, and enemies, in a bare world with real input. Tests and benchmarks drive it frame
// by frame, with the pointer and the joystick axes set as a player would.

#include "common/test_world.h"

#include "level/Controll.h"
#include "level/Enemy.h"
#include "level/GameManager.h"

#include "platform/animation.h"
#include "platform/assets.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "platform/ui.h"

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// The twelve spell templates are empty objects named "spell01" ... "spell12".
std::string spell_name(int number);

struct LevelWorld {
    TestWorld tw;
    platform::Input input;
    TempDir assets_dir;
    std::unique_ptr<platform::Assets> assets;
    platform::AssetRef<platform::AnimatorController> hands_controller;
    platform::AssetRef<platform::AnimatorController> enemy_controller;

    platform::ObjectRef hero;
    platform::ObjectRef hands;
    platform::ObjectRef magic_resp;
    platform::ObjectRef magic_ui;
    platform::ObjectRef magic_ico;
    platform::ObjectRef vis1;
    platform::ObjectRef vis2;
    platform::ObjectRef arrow_big;
    platform::ObjectRef visual_ui;
    platform::ObjectRef manager;  // made by begin()

    // Registers the types and builds the hero at the origin, facing +Z, with its casting objects.
    LevelWorld();

    // An enemy with a model child that carries an animator, tagged "Enemy", facing the hero.
    platform::ObjectRef add_enemy(platform::Vec3 position, float speed, const std::string& name = "Enemy");
    // Adds the level controller (last, so it finds everything when it wakes) and runs the first frame.
    void begin(double dt = 1.0 / 60.0);
    // The Play button: starts casting and lets the enemies run.
    void play();

    // One frame of `dt` seconds with the pointer and the stick as they are now.
    void frame(double dt = 1.0 / 60.0);
    void frames(int n, double dt = 1.0 / 60.0);
    // Pointer button 0 down or up, effective from the next frame.
    void pointer(bool down) { pending_pointer_ = down ? 1 : 0; }
    // The joystick axes, effective from the next frame (held until set again).
    void stick(float h, float v) { stick_ = platform::Vec2(h, v); }
    // One stroke: a frame pressing with the stick pushed, then a frame releasing with the stick at rest.
    void stroke(float h, float v, double dt = 1.0 / 60.0);

    Controll& controll() const;
    GameManager& game() const;
    platform::Animator& hands_animator() const;
    // The spells spawned under the anchor, by name.
    std::vector<std::string> spawned() const;
    // Components of type T on an object.
    template <class T>
    int count_of(platform::ObjectRef object) const {
        int n = 0;
        for (platform::Handle h : object.components()) n += tw.world->component_as<T>(h) != nullptr ? 1 : 0;
        return n;
    }
    // Trace records of the animator parameter `name`.
    std::vector<nlohmann::ordered_json> param_writes(const std::string& name) const;

private:
    int pending_pointer_ = -1;
    platform::Vec2 stick_{0.0f, 0.0f};
};

}  // namespace testing_support
