// The movement controller's physics step, stages 1 to 6: the step count, the attack cadence, the shaped
// input, camera-relative turning with the acceleration rate, the blended speed and the speeds that the
// movement stage uses.

#include "common/alloc_counter.h"
#include "common/controller_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>


using platform::Quat;
using platform::Vec3;
using testing_support::ControllerRig;

namespace {

void stick(platform::Input& in, float horizontal, float vertical) {
    in.set_axis_raw("Horizontal", horizontal);
    in.set_axis_raw("Vertical", vertical);
}

// ---------------------------------------------------------------------------------------- step count

TEST(PlayerControllerStep, CountsStepsSinceTheLastContact) {
    ControllerRig rig;
    rig.steps(3);
    EXPECT_EQ(rig.state().noCollisionTimer(), 3.0f);
    rig.state().noCollisionTimer() = 0.0f;  // as a contact report does
    rig.step();
    EXPECT_EQ(rig.state().noCollisionTimer(), 1.0f);
}

// ------------------------------------------------------------------------------------ attack cadence

// Runs `steps` steps with the attack button fed by `held(step)`; returns the steps (from 1) that attacked.
std::vector<int> attack_steps(ControllerRig& rig, int steps, const std::function<bool(int)>& held) {
    std::vector<int> attacked;
    for (int i = 1; i <= steps; ++i) {
        const int before = rig.crossfades("Attack");
        rig.step([&](platform::Input& in) { in.set_button("Fire1", held(i)); });
        if (rig.crossfades("Attack") > before) attacked.push_back(i);
    }
    return attacked;
}

bool every_other(int step) { return step % 2 == 1; }

TEST(PlayerControllerStep, HeldAttackButtonAttacksOnce) {
    ControllerRig rig;
    rig.add_ground();
    rig.controller->grounded.currentlyGrounded = true;
    EXPECT_EQ(attack_steps(rig, 60, [](int) { return true; }).size(), 1u);
}

TEST(PlayerControllerStep, GroundAttacksAreElevenStepsApart) {
    ControllerRig rig;
    rig.add_ground();
    rig.controller->grounded.currentlyGrounded = true;
    const std::vector<int> attacked = attack_steps(rig, 60, every_other);
    ASSERT_GE(attacked.size(), 3u);
    for (size_t i = 1; i < attacked.size(); ++i) EXPECT_EQ(attacked[i] - attacked[i - 1], 11) << "attack " << i;
}

TEST(PlayerControllerStep, AttackButtonIsTheConfiguredOne) {
    ControllerRig rig(ControllerRig::Body::mover,
                      [](PlayerController& c) { c.attacking.attackInputButton = "Jump"; });
    rig.add_ground();
    rig.controller->grounded.currentlyGrounded = true;
    EXPECT_TRUE(attack_steps(rig, 20, every_other).empty());
    for (int i = 0; i < 3; ++i) rig.step([](platform::Input& in) { in.set_button("Jump", true); });
    EXPECT_EQ(rig.crossfades("Attack"), 1);
}

// First count of ticks of 0.02 whose single-precision sum exceeds `limit`.
int ticks_to_exceed(float limit) {
    float t = 0.0f;
    int n = 0;
    while (!(t > limit)) {
        t += 0.02f;
        ++n;
    }
    return n;
}

TEST(PlayerControllerStep, OneAttackPerStayInTheAir) {
    ControllerRig rig;
    EXPECT_EQ(attack_steps(rig, 150, every_other).size(), 1u);
    // Landing clears the air attack; the next stay in the air allows one more.
    rig.add_ground();
    rig.controller->grounded.currentlyGrounded = true;
    rig.step();
    rig.controller->grounded.currentlyGrounded = false;
    EXPECT_EQ(attack_steps(rig, 150, every_other).size(), 1u);
}

TEST(PlayerControllerStep, RepeatedAirAttacksWaitTheAirCadence) {
    ControllerRig rig(ControllerRig::Body::mover,
                      [](PlayerController& c) { c.attacking.onlyAllowMidAirAttackOnce = false; });
    const std::vector<int> attacked = attack_steps(rig, 200, every_other);
    ASSERT_GE(attacked.size(), 3u);
    // The timer restarts at 0, ends the attack step at 0.02 and must exceed 1 at the test.
    for (size_t i = 1; i < attacked.size(); ++i) {
        EXPECT_EQ(attacked[i] - attacked[i - 1], ticks_to_exceed(1.0f)) << "attack " << i;
    }
}

TEST(PlayerControllerStep, FirstAttackAfterLeavingTheGroundComesTheStepAfterTheChange) {
    ControllerRig rig;
    rig.add_ground();
    rig.controller->grounded.currentlyGrounded = true;
    rig.steps(3);
    rig.player.set_position(Vec3(0.0f, 5.0f, 0.0f));  // off the ground, as the next ground test finds
    rig.state().place_foot_point();
    rig.controller->grounded.currentlyGrounded = false;
    EXPECT_EQ(attack_steps(rig, 5, [](int) { return true; }), std::vector<int>{2});
}

class PlayerControllerDroppedPress : public ::testing::TestWithParam<bool> {};

TEST_P(PlayerControllerDroppedPress, OnlyOnTheGroundDoesADroppedPressAllowAnotherAttack) {
    const bool on_ground = GetParam();
    ControllerRig rig(ControllerRig::Body::mover,
                      [](PlayerController& c) { c.attacking.onlyAllowMidAirAttackOnce = false; });
    if (on_ground) rig.add_ground();
    rig.controller->grounded.currentlyGrounded = on_ground;
    // The first ground test comes before the first per-frame copies of the probe sizes: from the third
    // step on the character is where the flag says.
    rig.steps(3);
    // A press served at once, then held: the press ages and is dropped at the eleventh step after it.
    const std::vector<int> attacked = attack_steps(rig, 12, [](int) { return true; });
    ASSERT_EQ(attacked, std::vector<int>{1});
    const PlayerControllerAccess s = rig.state();
    EXPECT_FALSE(s.attackPressed());
    EXPECT_EQ(s.canAttack(), on_ground);
    // Held on, it never attacks again: only a new press does.
    EXPECT_TRUE(attack_steps(rig, 120, [](int) { return true; }).empty());
}

INSTANTIATE_TEST_SUITE_P(GroundOrAir, PlayerControllerDroppedPress, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Ground" : "Air"); });

TEST(PlayerControllerStep, PressDroppedAtTheEleventhStep) {
    ControllerRig rig;
    rig.step();  // in the air: the cadence timer is at the air waiting time ...
    rig.state().attackedInMidAir() = true;  // ... and the one air attack is spent
    rig.step([](platform::Input& in) { in.set_button("Fire1", true); });
    const PlayerControllerAccess s = rig.state();
    for (int i = 1; i <= 10; ++i) {
        rig.step([](platform::Input& in) { in.set_button("Fire1", false); });
        EXPECT_TRUE(s.attackPressed()) << i << " steps after the press";
    }
    rig.step([](platform::Input& in) { in.set_button("Fire1", false); });
    EXPECT_FALSE(s.attackPressed());
}

TEST(PlayerControllerStep, AttackStateFollowsTheGroundAndIsSentToTheAnimator) {
    ControllerRig rig;
    rig.controller->grounded.currentlyGrounded = true;
    rig.step();  // the animator is looked up by the per-frame work, after the first step
    rig.controller->grounded.currentlyGrounded = false;
    rig.step();
    EXPECT_EQ(rig.controller->attackState, 1);
    EXPECT_EQ(rig.animator_float("attackState"), 1.0f);
    rig.controller->grounded.currentlyGrounded = true;
    rig.step();
    EXPECT_EQ(rig.controller->attackState, 0);
    EXPECT_EQ(rig.animator_float("attackState"), 0.0f);
}

TEST(PlayerControllerStep, AttackCadenceRunsWhileSwitchedOffWithItsSwitch) {
    ControllerRig rig(ControllerRig::Body::mover,
                      [](PlayerController& c) { c.attacking.enableAttackingWhenScriptDisabled = true; });
    rig.add_ground();
    rig.controller->grounded.currentlyGrounded = true;
    rig.steps(2);
    rig.controller->set_enabled(false);
    EXPECT_EQ(attack_steps(rig, 3, [](int) { return true; }).size(), 1u);
}

TEST(PlayerControllerStep, CadenceCountsTicksNotTheFrameTimeOfTheDisabledStepping) {
    ControllerRig rig(ControllerRig::Body::mover,
                      [](PlayerController& c) { c.attacking.enableAttackingWhenScriptDisabled = true; });
    rig.add_ground();
    rig.controller->grounded.currentlyGrounded = true;
    rig.steps(2);
    rig.controller->set_enabled(false);
    rig.frame_dt = 0.05;  // one pass of the routine per frame, each reading a step time of 0.05
    const std::vector<int> attacked = attack_steps(rig, 60, every_other);
    ASSERT_GE(attacked.size(), 3u);
    for (size_t i = 1; i < attacked.size(); ++i) EXPECT_EQ(attacked[i] - attacked[i - 1], 11) << "attack " << i;
}

// ------------------------------------------------------------------------------------- input shaping

struct ShapeCase {
    float horizontal, vertical;
    float length;
};

class PlayerControllerShaping : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(PlayerControllerShaping, LengthIsTheSquaredDeflectionAtMostOne) {
    const ShapeCase& k = GetParam();
    ControllerRig rig;
    rig.input.begin_frame(1.0f);
    stick(rig.input, k.horizontal, k.vertical);
    const Vec3 shaped = rig.state().shape_input();
    EXPECT_NEAR(platform::magnitude(shaped), k.length, 1e-6f);
    EXPECT_EQ(shaped.y, 0.0f);
    if (k.length > 0.0f) {
        // The direction stays.
        const Vec3 raw(k.horizontal, 0.0f, k.vertical);
        EXPECT_NEAR(glm::dot(platform::normalize(shaped), platform::normalize(raw)), 1.0f, 1e-6f);
    }
}

INSTANTIATE_TEST_SUITE_P(Sticks, PlayerControllerShaping,
                         ::testing::Values(ShapeCase{1, 1, 1}, ShapeCase{0.5f, 0, 0.25f}, ShapeCase{0, 0, 0},
                                           ShapeCase{0.6f, 0.8f, 1}, ShapeCase{0, -0.5f, 0.25f},
                                           ShapeCase{0.3f, 0.4f, 0.25f}, ShapeCase{-1, 0, 1}));

TEST(PlayerControllerStep, CentredStickTurnsNothingAndStopsTheRamp) {
    ControllerRig rig;
    rig.step();
    const PlayerControllerAccess s = rig.state();
    s.rotationSpeed2() = 8.0f;
    s.moveSpeed() = 2.0f;
    s.accelerationRate() = 0.5f;
    rig.player.set_euler_angles(Vec3(0.0f, 30.0f, 0.0f));
    const Quat facing = rig.player.rotation();
    // Stages 4 and 5 alone: the movement stage of a whole step changes the speed in the air.
    rig.input.begin_frame(rig.input_dt);
    stick(rig.input, 0.0f, 0.0f);
    s.turn(0.0f);
    s.speed(0.0f);
    EXPECT_EQ(rig.player.rotation(), facing);
    EXPECT_EQ(s.accelerationRate(), 0.0f);
    EXPECT_EQ(s.moveSpeed(), 2.0f);
}

TEST(PlayerControllerStep, TinyDeflectionIsNotShapedButStillTurnsAndFeedsTheSpeed) {
    ControllerRig rig;
    rig.step();
    const PlayerControllerAccess s = rig.state();
    s.rotationSpeed2() = 8.0f;
    const Quat facing = rig.player.rotation();
    // The smoothed axis moves 3 units per second of input time toward the raw value: 0.000004 here.
    rig.input_dt = 0.000004f / 3.0f;
    rig.step([](platform::Input& in) { stick(in, 1.0f, 0.0f); });
    const float deflection = rig.input.get_axis("Horizontal");
    ASSERT_GT(deflection, 0.0f);
    ASSERT_LT(deflection, 0.00001f);
    EXPECT_EQ(s.shape_input(), Vec3(deflection, 0.0f, 0.0f));
    EXPECT_NE(rig.player.rotation(), facing);
    EXPECT_GT(s.moveSpeed(), 0.0f);
    EXPECT_GT(s.accelerationRate(), 0.0f);
}

// ------------------------------------------------------------------------------------------- turning

struct TurnCase {
    const char* name;
    float camera_yaw;
    float horizontal, vertical;
    float expected_yaw;
};

class PlayerControllerTurning : public ::testing::TestWithParam<TurnCase> {};

TEST_P(PlayerControllerTurning, FacesTheStickDirectionRelativeToTheCameraYaw) {
    const TurnCase& k = GetParam();
    ControllerRig rig;
    rig.camera.set_euler_angles(Vec3(20.0f, k.camera_yaw, 0.0f));  // only the yaw counts
    rig.step();
    rig.state().rotationSpeed2() = 50.0f;  // a factor of 1 in a step of 0.02 s
    rig.step([&](platform::Input& in) { stick(in, k.horizontal, k.vertical); });
    const Vec3 expected = platform::euler_to_quat(Vec3(0.0f, k.expected_yaw, 0.0f)) * platform::k_vec3_forward;
    const Vec3 forward = rig.player.forward();
    EXPECT_NEAR(forward.x, expected.x, 1e-5f);
    EXPECT_NEAR(forward.y, 0.0f, 1e-5f);
    EXPECT_NEAR(forward.z, expected.z, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Sticks, PlayerControllerTurning,
    ::testing::Values(TurnCase{"Up", 0, 0, 1, 0}, TurnCase{"Right", 0, 1, 0, 90}, TurnCase{"Left", 0, -1, 0, -90},
                      TurnCase{"Down", 0, 0, -1, 180}, TurnCase{"Diagonal", 0, 1, 1, 45},
                      TurnCase{"UpCameraTurned", 90, 0, 1, 90}, TurnCase{"RightCameraTurned", 90, 1, 0, 180}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerControllerStep, TurnsByTheTurnRateTimesTheStepTime) {
    ControllerRig rig;
    rig.step();
    rig.state().rotationSpeed2() = 8.0f;
    rig.step([](platform::Input& in) { stick(in, 1.0f, 0.0f); });
    const Quat expected =
        platform::lerp(platform::k_quat_identity, platform::euler_to_quat(Vec3(0.0f, 90.0f, 0.0f)), 8.0f * 0.02f);
    EXPECT_NEAR(std::fabs(glm::dot(rig.player.rotation(), expected)), 1.0f, 1e-6f);
}

TEST(PlayerControllerStep, NoTurnRateYetTurnsNothing) {
    ControllerRig rig;
    rig.step([](platform::Input& in) { stick(in, 1.0f, 0.0f); });
    EXPECT_EQ(rig.player.rotation(), platform::k_quat_identity);
    // The movement stage of the first step set the turn rate that the next step uses.
    rig.step([](platform::Input& in) { stick(in, 1.0f, 0.0f); });
    EXPECT_NE(rig.player.rotation(), platform::k_quat_identity);
}

struct RampCase {
    float acceleration;
    std::vector<float> rates;
};

class PlayerControllerRamp : public ::testing::TestWithParam<RampCase> {};

TEST_P(PlayerControllerRamp, RateIsTestedBeforeItIsRaised) {
    ControllerRig rig;
    rig.controller->movement.acceleration = GetParam().acceleration;
    rig.step();  // the per-frame copies are made after the first step
    for (size_t i = 0; i < GetParam().rates.size(); ++i) {
        rig.step([](platform::Input& in) { stick(in, 0.0f, 1.0f); });
        EXPECT_NEAR(rig.state().accelerationRate(), GetParam().rates[i], 1e-5f) << "step " << i + 1;
    }
    rig.step([](platform::Input& in) { stick(in, 0.0f, 0.0f); });
    EXPECT_EQ(rig.state().accelerationRate(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Accelerations, PlayerControllerRamp,
                         ::testing::Values(RampCase{30, {0.3f, 0.6f, 0.9f, 1.2f, 1, 1}}, RampCase{50, {0.5f, 1, 1, 1}}));

// --------------------------------------------------------------------------------------------- speed

struct SpeedCase {
    const char* name;
    float horizontal, vertical;
    float speed;
    float h, v;
};

class PlayerControllerSpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(PlayerControllerSpeed, BlendsForwardBackAndSideSpeeds) {
    const SpeedCase& k = GetParam();
    ControllerRig rig;
    rig.steps(200, [&](platform::Input& in) { stick(in, k.horizontal, k.vertical); });
    const PlayerControllerAccess s = rig.state();
    EXPECT_NEAR(s.moveSpeed(), k.speed, 1e-3f);
    EXPECT_NEAR(s.h(), k.h, 1e-4f);
    EXPECT_NEAR(s.v(), k.v, 1e-4f);
    EXPECT_EQ(rig.animator_float("speed"), s.moveSpeed());
}

INSTANTIATE_TEST_SUITE_P(
    Sticks, PlayerControllerSpeed,
    // Half forward: the weights tend to 0.25 and 0.75 (target 5.5) and the stored product to the fixed
    // point of s = (s + 0.16 (5.5 - s)) x 0.25, that is 0.22 / 0.79.
    ::testing::Values(SpeedCase{"Forward", 0, 1, 6, 0, 1}, SpeedCase{"Back", 0, -1, 5, 0, 1},
                      SpeedCase{"Right", 1, 0, 4, 1, 0}, SpeedCase{"Left", -1, 0, 4, 1, 0},
                      SpeedCase{"Diagonal", 1, 1, 5, 0.5f, 0.5f}, SpeedCase{"HalfForward", 0, 0.5f, 0.22f / 0.79f, 0.25f, 0.75f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerControllerStep, SpeedIsTheBlendTimesLengthTimesRate) {
    ControllerRig rig;
    rig.step();
    const PlayerControllerAccess s = rig.state();
    s.moveSpeed() = 2.0f;
    s.h() = 0.0f;
    s.v() = 1.0f;
    rig.step([](platform::Input& in) { stick(in, 0.0f, 1.0f); });
    // The weights stay, the target is 6, the shaped length 1 and the rate 0.5 after one step of ramp.
    EXPECT_FLOAT_EQ(s.moveSpeed(), platform::lerp(2.0f, 6.0f, 0.16f) * 1.0f * 0.5f);
}

TEST(PlayerControllerStep, VerticalAxisOfExactlyZeroTakesTheForwardSpeed) {
    ControllerRig rig;
    rig.step();
    const PlayerControllerAccess s = rig.state();
    s.h() = 0.0f;
    s.v() = 1.0f;
    s.moveSpeed() = 0.0f;
    s.accelerationRate() = 1.0f;
    rig.step([](platform::Input& in) { stick(in, 1.0f, 0.0f); });
    // v falls to 0.84 and h rises to 0.16 in this step; the forward speed 6 weighs in, not the back 5.
    EXPECT_FLOAT_EQ(s.moveSpeed(), platform::lerp(0.0f, 0.84f * 6.0f + 0.16f * 4.0f, 0.16f));
}

TEST(PlayerControllerStep, SwitchedOffWithoutMovementSwitchKeepsSpeedAtZero) {
    ControllerRig rig;
    rig.steps(20, [](platform::Input& in) { stick(in, 0.0f, 1.0f); });
    ASSERT_GT(rig.state().moveSpeed(), 1.0f);
    rig.controller->set_enabled(false);
    rig.steps(20, [](platform::Input& in) { stick(in, 0.0f, 1.0f); });
    EXPECT_EQ(rig.state().moveSpeed(), 0.0f);
    EXPECT_EQ(rig.animator_float("speed"), 0.0f);
    EXPECT_EQ(rig.state().accelerationRate(), 1.0f);  // stage 4 did not run either
}

TEST(PlayerControllerStep, MovementSwitchKeepsTurningAndSpeedWhileSwitchedOff) {
    ControllerRig rig(ControllerRig::Body::mover,
                      [](PlayerController& c) { c.movement.enableMovementWhenScriptDisabled = true; });
    rig.step();
    rig.state().rotationSpeed2() = 8.0f;
    rig.controller->set_enabled(false);
    rig.steps(20, [](platform::Input& in) { stick(in, 1.0f, 0.0f); });
    EXPECT_GT(rig.state().moveSpeed(), 1.0f);
    EXPECT_NE(rig.player.rotation(), platform::k_quat_identity);
}

// ------------------------------------------------------------------------------- speeds for movement

struct FrictionCase {
    float friction;
    float factor;  // of the step's move toward the blended speed
};

class PlayerControllerFriction : public ::testing::TestWithParam<FrictionCase> {};

TEST_P(PlayerControllerFriction, SpeedWithFrictionFollowsTheBlendedSpeed) {
    ControllerRig rig;
    rig.controller->movement.movementFriction = GetParam().friction;
    rig.step();
    const PlayerControllerAccess s = rig.state();
    for (int i = 0; i < 10; ++i) {
        const float before = s.moveSpeedAndFriction();
        rig.step([](platform::Input& in) { stick(in, 0.0f, 1.0f); });
        EXPECT_FLOAT_EQ(s.moveSpeedAndFriction(), before + (s.moveSpeed() - before) * GetParam().factor) << i;
    }
}

// 24 / friction x step time; 0 or less means the blended speed itself.
INSTANTIATE_TEST_SUITE_P(Frictions, PlayerControllerFriction,
                         ::testing::Values(FrictionCase{0.0f, 1.0f}, FrictionCase{-2.0f, 1.0f},
                                           FrictionCase{12.0f, 0.04f}, FrictionCase{0.24f, 1.0f}));

TEST(PlayerControllerStep, AirSpeedAndDecelerationRate) {
    ControllerRig rig;
    rig.steps(30, [](platform::Input& in) { stick(in, 0.0f, 1.0f); });
    const PlayerControllerAccess s = rig.state();
    EXPECT_FLOAT_EQ(s.airSpeed(), s.moveSpeed() * 1.1f);
    // Nothing resets it until the movement stage does.
    EXPECT_NEAR(s.decelerationRate(), 3.0f, 1e-4f);
}

// -------------------------------------------------------------------------------------------- memory

TEST(PlayerControllerStep, RunningAndSteppingWhileOffAllocateNothing) {
    ControllerRig rig;
    rig.add_ground();
    rig.controller->grounded.currentlyGrounded = true;
    rig.state().jumpPossible() = true;
    rig.steps(5);
    rig.trace.set_keep(false);
    bool press = false;
    const auto feed = [&](platform::Input& in) {
        press = !press;
        stick(in, 0.5f, 1.0f);
        in.set_button("Fire1", press);
        in.set_button("Jump", press);
    };
    testing_support::AllocationCounter allocations;
    rig.steps(120, feed);
    const long allocated = allocations.count();
    EXPECT_EQ(allocated, 0) << "while running";

    rig.controller->set_enabled(false);  // starts the stepping routine
    rig.step(feed);
    allocations.reset();
    rig.steps(120, feed);
    const long allocated_again = allocations.count();
    EXPECT_EQ(allocated_again, 0) << "while stepping switched off";
}

}  // namespace
