// The shipped animator controllers: they load, and their states follow the parameters the game writes.

#include "common/test_world.h"
#include "platform/animation.h"
#include "platform/assets.h"

#include <gtest/gtest.h>

#include <string>

using platform::Animator;
using platform::AnimatorController;
using platform::Ref;
using testing_support::TestWorld;

namespace {

// Loads the shipped controllers by path and looks up the states and parameters that must exist by
// name, where an index of 0 or more means found. The second test then sets parameters on live
// animators, steps time by hand with advance, and reads which state layer 0 ended in. Both tests
// register the animation asset kinds before their first load, and nothing moves between two
// advance calls.
TEST(Animators, ShippedControllersLoad)
{
    platform::TypeRegistry types;
    platform::Assets assets(SEALCAST_ASSETS_DIR, types);
    platform::register_animation_asset_kinds(assets);
    auto hands = assets.load<AnimatorController>("animators/hands.json");
    auto enemy = assets.load<AnimatorController>("animators/enemy.json");
    auto kit = assets.load<AnimatorController>("animators/kit_character.json");
    // Both ends count: thirteen names, from "Pose0" to "Pose12".
    for (int pose = 0; pose <= 12; ++pose)
        EXPECT_GE(hands->find_state(0, "Pose" + std::to_string(pose)), 0) << pose;
    for (const char* s : {"Run", "Attack", "Hypno", "HeadBoom", "Death"}) EXPECT_GE(enemy->find_state(0, s), 0) << s;
    for (const char* s : {"Movement", "Jump", "Attack", "Idle", "Walk", "Run", "Jumps", "WallJumps", "Attacks",
                          "LedgeClimbingIdle", "LedgeClimbingMovement", "LedgeSwitching"})
        EXPECT_GE(kit->find_state(0, s), 0) << s;
    for (const char* p : {"speed", "attackState", "animationNumber"}) EXPECT_GE(kit->find_parameter(p), 0) << p;
}

TEST(Animators, HandsPoseFollowsAnimNumAndEnemyDiesOnce)
{
    TestWorld tw;
    tw.types.add<Animator>("Animator");
    platform::Assets assets(SEALCAST_ASSETS_DIR, tw.types);
    platform::register_animation_asset_kinds(assets);

    Ref<Animator> hands = tw.world->create_object("HANDS").add<Animator>();
    hands->set_controller(assets.load<AnimatorController>("animators/hands.json"));
    // One animator runs through all four values, so each pose is entered from the one before it:
    // 7, then down to 1, up to 12 and back to 0.
    for (int pose : {7, 1, 12, 0}) {
        hands->set_integer("AnimNum", pose);
        // Thirty steps of 1/60 s give the change half a second, and the transition has to be over
        // by then as well.
        for (int i = 0; i < 30; ++i) hands->advance(1.0f / 60.0f);
        EXPECT_TRUE(hands->current_state(0).is_name("Pose" + std::to_string(pose))) << pose;
        EXPECT_FALSE(hands->is_in_transition(0)) << pose;
    }

    Ref<Animator> enemy = tw.world->create_object("Model").add<Animator>();
    enemy->set_controller(assets.load<AnimatorController>("animators/enemy.json"));
    enemy->set_bool("Run", true);
    for (int i = 0; i < 30; ++i) enemy->advance(1.0f / 60.0f);
    EXPECT_TRUE(enemy->current_state(0).is_name("Run"));
    enemy->set_bool("Hypno", true);
    for (int i = 0; i < 30; ++i) enemy->advance(1.0f / 60.0f);
    EXPECT_TRUE(enemy->current_state(0).is_name("Hypno"));
    enemy->set_bool("Hypno", false);
    // "Run" is still true here, so Death has to be reached and held against a running flag that
    // was never cleared.
    enemy->set_trigger("Death");
    for (int i = 0; i < 60; ++i) enemy->advance(1.0f / 60.0f);
    EXPECT_TRUE(enemy->current_state(0).is_name("Death"));
    EXPECT_GT(enemy->current_state(0).normalized_time, 0.5f);  // entered once, not restarted
}

}  // namespace
