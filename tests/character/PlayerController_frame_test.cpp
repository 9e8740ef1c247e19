// The movement controller's per-frame work: settings copies, the foot point, the head-hit test, the jump
// buffer, jump start, landing and the clearing of the jump flag.

#include "common/controller_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using platform::Vec3;
using testing_support::ControllerRig;

namespace {

void press_jump(platform::Input& in) { in.set_button("Jump", true); }
void release_jump(platform::Input& in) { in.set_button("Jump", false); }

// A character standing on flat ground, where the physics step finds it grounded and jumps possible,
// after its first two passes (the first ground test comes before the first per-frame copies of the
// probe sizes and finds nothing).
void stand_ready(ControllerRig& rig) {
    rig.add_ground();
    rig.steps(2);
    // These fatal checks leave only this helper, and the calling test runs on after a failure.
    // When a jump test fails here as well, look at this failure first.
    ASSERT_TRUE(rig.controller->grounded.currentlyGrounded);
    ASSERT_TRUE(rig.state().jumpPossible());
}

// ------------------------------------------------------------------------------------ copies and feet

TEST(PlayerControllerFrame, CopiesTheSettingsEveryPass) {
    // Every setting gets its own value, so a copy taken from the wrong field shows up. The
    // character lies on its side because the two vector copies differ in frame: the height follows
    // the character's own up axis, while the probe distance points down the world's y axis
    // whatever the rotation. Standing upright, both would be vertical and a mix-up would be harder
    // to see.
    ControllerRig rig;
    rig.player.set_euler_angles(Vec3(0.0f, 0.0f, 90.0f));  // on its side: the up axis points to -x
    rig.controller->grounded.maxGroundedHeight = 0.5f;
    rig.controller->grounded.maxGroundedRadius = 0.3f;
    rig.controller->grounded.maxGroundedDistance = 0.4f;
    rig.controller->movement.forwardSpeed = 7.0f;
    rig.controller->movement.acceleration = 30.0f;
    rig.step();
    const PlayerControllerAccess s = rig.state();
    const Vec3 up = rig.player.up();
    ASSERT_NEAR(std::fabs(up.x), 1.0f, 1e-6f);
    EXPECT_EQ(s.maxGroundedHeight2(), up * 0.5f);
    // The radius is copied with a small margin taken off, here 0.3 - 0.0075 = 0.2925. The expected
    // value is written as the same float subtraction because the comparison is exact.
    EXPECT_EQ(s.maxGroundedRadius2(), 0.3f - 0.0075f);
    EXPECT_EQ(s.maxGroundedDistance2(), 0.4f);
    EXPECT_EQ(s.maxGroundedDistanceDown(), Vec3(0.0f, -0.4f, 0.0f));
    EXPECT_EQ(s.forwardSpeed2(), 7.0f);
    EXPECT_EQ(s.acceleration2(), 30.0f);

    // Only this one setting changes between the passes. A copy made once at the start would still
    // read 7 after the second step.
    rig.controller->movement.forwardSpeed = 3.0f;
    rig.step();
    EXPECT_EQ(s.forwardSpeed2(), 3.0f);
}

struct FootCase {
    const char* name;
    ControllerRig::Body body;
    Vec3 position;
    Vec3 expected;
};

class PlayerControllerFootPoint : public ::testing::TestWithParam<FootCase> {};

// The foot point is found from the collider, not from the object's origin. For the mover at y = 5
// the centre is at 6, the bottom one half height lower at 5, and the foot point at 5.1. Without a
// collider there is no bottom to measure from and the point is the object's own position, so that
// case expects y = 1 with no tenth added.
TEST_P(PlayerControllerFootPoint, SitsATenthAboveTheColliderBottom) {
    ControllerRig rig(GetParam().body);
    rig.player.set_position(GetParam().position);
    rig.add_ground(GetParam().position.y);  // standing: the step does not move it
    rig.step();
    const Vec3 pos = rig.state().pos();
    EXPECT_NEAR(pos.x, GetParam().expected.x, 1e-5f);
    EXPECT_NEAR(pos.y, GetParam().expected.y, 1e-5f);
    EXPECT_NEAR(pos.z, GetParam().expected.z, 1e-5f);
}

// The mover and the capsule are 2 high with their centre 1 above the object's origin.
INSTANTIATE_TEST_SUITE_P(
    Bodies, PlayerControllerFootPoint,
    ::testing::Values(FootCase{"Mover", ControllerRig::Body::mover, Vec3(3, 5, -2), Vec3(3, 5.1f, -2)},
                      FootCase{"Capsule", ControllerRig::Body::rigid_body, Vec3(-1, 0, 4), Vec3(-1, 0.1f, 4)},
                      FootCase{"NoCollider", ControllerRig::Body::none, Vec3(2, 1, 2), Vec3(2, 1, 2)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------- head hit

struct MoverHeadCase {
    const char* name;
    // Divided by the step time, this is the upward velocity the head test sees: 0.008 / 0.02 = 0.4
    // per second.
    float mover_rise;  // displacement of one move, over a step of 0.02 s
    // The upward speed the controller asks for, written straight into its move direction.
    float move_y;
    bool grounded;
    bool expected;
};

class PlayerControllerMoverHeadHit : public ::testing::TestWithParam<MoverHeadCase> {};

// The mover is moved by hand so that its reported velocity comes from a known displacement, and
// the head test is then called on its own. A whole step would let the controller make its own move
// and replace that velocity.
TEST_P(PlayerControllerMoverHeadHit, BlockedWhenTheMoverLagsBehindTheUpwardSpeed) {
    const MoverHeadCase& k = GetParam();
    ControllerRig rig;
    rig.step();
    auto mover = rig.player.get<platform::CharacterController>();
    mover->move(Vec3(0.0f, k.mover_rise, 0.0f));
    const PlayerControllerAccess s = rig.state();
    s.moveDirection().y = k.move_y;
    rig.controller->grounded.currentlyGrounded = k.grounded;
    // A marker value far from the character's real height: if the mover's branch stored the height
    // as the rigid body's branch does, the last check would see it.
    s.yPos() = 7.0f;
    s.head_hit_test();
    EXPECT_EQ(s.headHit(), k.expected);
    EXPECT_FLOAT_EQ(s.yVel(), mover->velocity().y);
    EXPECT_EQ(s.yPos(), 7.0f);  // the mover's test leaves the height alone
}

// The cases sit on both sides of each condition. With 6 asked for, a rise of 0.4 per second counts
// as blocked and 1 per second does not. A mover at rest is not blocked when only 0.5 is asked for,
// nor when it is grounded.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerControllerMoverHeadHit,
    ::testing::Values(MoverHeadCase{"Stuck", 0.0f, 6.0f, false, true},
                      MoverHeadCase{"SlowRise", 0.008f, 6.0f, false, true},      // 0.4 per second
                      MoverHeadCase{"Rising", 0.02f, 6.0f, false, false},        // 1 per second
                      MoverHeadCase{"NotAskingUp", 0.0f, 0.5f, false, false},
                      MoverHeadCase{"Grounded", 0.0f, 6.0f, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// With the mover disabled and no rigid body, neither form of the head test applies, and all three
// values must survive the call. The flag starts as true with no upward speed asked for, a state in
// which a test that did run would answer false, so a true afterwards shows that nothing was
// evaluated.
TEST(PlayerControllerFrame, DisabledMoverWithoutBodyKeepsTheHeadHitState) {
    ControllerRig rig;
    rig.step();
    rig.player.get<platform::CharacterController>()->set_enabled(false);
    const PlayerControllerAccess s = rig.state();
    s.headHit() = true;
    s.yPos() = 2.0f;
    s.yVel() = -3.0f;
    s.moveDirection().y = 0.0f;
    s.head_hit_test();
    EXPECT_TRUE(s.headHit());
    EXPECT_EQ(s.yPos(), 2.0f);
    EXPECT_EQ(s.yVel(), -3.0f);
}

struct BodyHeadCase {
    const char* name;
    // Runs after the blocked state has been set up and spoils one condition of it, or none. Cases
    // that expect true show that the change does not matter to the test.
    std::function<void(ControllerRig&)> change;
    bool expected;
};

class PlayerControllerBodyHeadHit : public ::testing::TestWithParam<BodyHeadCase> {};

TEST_P(PlayerControllerBodyHeadHit, BlockedOnlyWhenEveryConditionHolds) {
    ControllerRig rig(ControllerRig::Body::rigid_body);
    rig.step();
    // Every condition holds: height unchanged since the last test, velocity not below the last one,
    // no jump, a contact since the last step, not sliding, asking up, airborne, a flat contact.
    rig.player.set_position(Vec3(0.0f, 1.0f, 0.0f));
    auto body = rig.player.get<platform::Rigidbody>();
    body->set_velocity(Vec3(0.0f, 0.0f, 0.0f));
    // The stored height and velocity are set to the body's present ones, so the test sees a body
    // that has not moved since the previous call. Both belong together with the position and
    // velocity set above: changing one side alone breaks a condition for every case.
    const PlayerControllerAccess s = rig.state();
    s.yPos() = 1.0f;
    s.yVel() = 0.0f;
    s.jumpPerformed() = false;
    s.noCollisionTimer() = 0.0f;
    s.sliding() = false;
    s.moveDirection().y = 2.0f;
    rig.controller->grounded.currentlyGrounded = false;
    s.collisionSlopeAngle() = 0.0f;
    GetParam().change(rig);

    s.head_hit_test();

    EXPECT_EQ(s.headHit(), GetParam().expected);
    // Height and velocity are stored whatever the answer was, since the next test compares against
    // them. A refused test must still refresh them.
    EXPECT_EQ(s.yPos(), rig.player.position().y);
    EXPECT_EQ(s.yVel(), body->velocity().y);
}

// The height comparison is exact: 1.0000001f is the next float above 1, and that single step is
// enough to refuse. The contact angle is measured from straight up, so flat means near 0 or near
// 180: 170, a nearly level ceiling, still counts as a head hit, while 60, a steep slope, does not.
INSTANTIATE_TEST_SUITE_P(
    Conditions, PlayerControllerBodyHeadHit,
    ::testing::Values(
        BodyHeadCase{"AllHold", [](ControllerRig&) {}, true},
        BodyHeadCase{"HeightMovedByAHair", [](ControllerRig& r) { r.player.set_position(Vec3(0, 1.0000001f, 0)); },
                     false},
        BodyHeadCase{"SlowerThanBefore",
                     [](ControllerRig& r) { r.player.get<platform::Rigidbody>()->set_velocity(Vec3(0, -0.1f, 0)); },
                     false},
        BodyHeadCase{"Jumping", [](ControllerRig& r) { r.state().jumpPerformed() = true; }, false},
        BodyHeadCase{"NoRecentContact", [](ControllerRig& r) { r.state().noCollisionTimer() = 1.0f; }, false},
        BodyHeadCase{"Sliding", [](ControllerRig& r) { r.state().sliding() = true; }, false},
        BodyHeadCase{"NotAskingUp", [](ControllerRig& r) { r.state().moveDirection().y = 0.0f; }, false},
        BodyHeadCase{"Grounded", [](ControllerRig& r) { r.controller->grounded.currentlyGrounded = true; }, false},
        BodyHeadCase{"SteepContact", [](ControllerRig& r) { r.state().collisionSlopeAngle() = 60.0f; }, false},
        BodyHeadCase{"CeilingContact", [](ControllerRig& r) { r.state().collisionSlopeAngle() = 170.0f; }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The first call compares the height 3 with the stored 0, answers false and stores 3. The second
// call finds 3 again and answers true, so a hit takes at least two tests at one height.
TEST(PlayerControllerFrame, BodyHeadHitNeedsTheHeightOfThePreviousTest) {
    ControllerRig rig(ControllerRig::Body::rigid_body);
    rig.step();
    const PlayerControllerAccess s = rig.state();
    rig.player.set_position(Vec3(0.0f, 3.0f, 0.0f));
    s.yPos() = 0.0f;
    s.noCollisionTimer() = 0.0f;
    s.moveDirection().y = 2.0f;
    s.head_hit_test();
    EXPECT_FALSE(s.headHit());  // the height changed since the last test ...
    // Zeroed again so that the recent contact condition holds for the second call too, leaving the
    // stored height as the difference under test.
    s.noCollisionTimer() = 0.0f;
    s.head_hit_test();
    EXPECT_TRUE(s.headHit());  // ... and then stayed
}

// ----------------------------------------------------------------------------------------- jumping

TEST(PlayerControllerFrame, FirstPassNeverJumps) {
    ControllerRig rig;
    rig.add_ground();
    rig.step(press_jump);
    EXPECT_FALSE(rig.state().jumpPerformed());
    EXPECT_TRUE(rig.state().jumpEnabled());
    EXPECT_EQ(rig.crossfades("Jump"), 0);
    // The press is still buffered in the next pass.
    rig.step(release_jump);
    EXPECT_TRUE(rig.state().jumpPerformed());
    EXPECT_EQ(rig.crossfades("Jump"), 1);
}

class PlayerControllerJumpBuffer : public ::testing::TestWithParam<int> {};

// The loop makes one pass fewer than the parameter, because the step on the ground is the last one
// counted. For 10, nine passes go by in the air and the tenth lands and still jumps; for 11 the
// landing pass is the eleventh and the press is gone.
TEST_P(PlayerControllerJumpBuffer, PressLastsTenPassesAndIsDroppedAtTheEleventh) {
    const int passes_later = GetParam();
    ControllerRig rig;
    rig.add_ground();
    rig.player.set_position(Vec3(0.0f, 3.0f, 0.0f));  // falling, still high up after a dozen passes
    rig.step();
    rig.step(press_jump);  // airborne: buffered only
    for (int i = 1; i < passes_later; ++i) rig.step(release_jump);
    ASSERT_FALSE(rig.state().jumpPerformed());
    rig.player.set_position(Vec3(0.0f, 0.0f, 0.0f));  // on the ground for the next pass
    // The ground test of the next step comes before the per-frame work that would refresh the foot
    // point. Without this call it would still probe from the height of the fall and miss the
    // ground.
    rig.state().place_foot_point();
    rig.step(release_jump);
    ASSERT_TRUE(rig.controller->grounded.currentlyGrounded);
    EXPECT_EQ(rig.state().jumpPerformed(), passes_later <= 10) << passes_later << " passes after the press";
    EXPECT_EQ(rig.crossfades("Jump"), passes_later <= 10 ? 1 : 0);
}

// 10 and 11 are the two sides of the limit; keep both when changing the list.
INSTANTIATE_TEST_SUITE_P(PassesAfterPress, PlayerControllerJumpBuffer, ::testing::Values(1, 5, 10, 11, 12));

TEST(PlayerControllerFrame, JumpStartsTheJumpState) {
    ControllerRig rig;
    stand_ready(rig);
    rig.step(press_jump);
    const PlayerControllerAccess s = rig.state();
    EXPECT_TRUE(s.jumpPerformed());
    EXPECT_TRUE(s.inMidAirFromJump());
    // The jump uses up the buffered press. Left in place, it could start another jump within the
    // passes a press lasts.
    EXPECT_FALSE(s.jumpPressed());
    EXPECT_EQ(s.moveDirection().y, 6.0f);
    EXPECT_FLOAT_EQ(s.jumpPerformedTime(), 0.02f);  // the pass of the jump counts
}

TEST(PlayerControllerFrame, GroundedJumpIsGivenUpAtTheFifthPassAfterIt) {
    // A jump without upward speed never leaves the ground.
    ControllerRig rig(ControllerRig::Body::mover, [](PlayerController& c) { c.jumping.jumpHeight = 0.0f; });
    stand_ready(rig);
    rig.step(press_jump);
    const PlayerControllerAccess s = rig.state();
    ASSERT_TRUE(s.jumpPerformed());
    // Ground contact right after a jump is normal, so it must not end the jump at once. Both flags
    // are held for four grounded passes, and the fifth gives the jump up.
    for (int pass = 1; pass <= 4; ++pass) {
        rig.step(release_jump);
        EXPECT_TRUE(s.jumpPerformed()) << "pass " << pass;
        EXPECT_TRUE(s.inMidAirFromJump()) << "pass " << pass;
    }
    rig.step(release_jump);
    EXPECT_FALSE(s.jumpPerformed());
    EXPECT_FALSE(s.inMidAirFromJump());
    // Giving a jump up is not a landing, so no cross-fade to the movement state is made.
    EXPECT_EQ(rig.crossfades("Movement"), 0);
    rig.steps(3, release_jump);
    EXPECT_EQ(rig.crossfades("Jump"), 1);
}

// The two flags end at different moments: jumpPerformed at the first pass off the ground,
// inMidAirFromJump only at the landing. The cross-fade belongs to the landing, so its count has to
// stay 0 for the whole flight.
TEST(PlayerControllerFrame, LeavingTheGroundClearsTheJumpFlagAndLandingCrossFadesMovement) {
    ControllerRig rig;
    stand_ready(rig);
    rig.step(press_jump);
    const PlayerControllerAccess s = rig.state();
    // The step after the jump still finds the ground under the feet before the character rises.
    rig.step(release_jump);
    EXPECT_TRUE(s.jumpPerformed());
    rig.step(release_jump);
    ASSERT_FALSE(rig.controller->grounded.currentlyGrounded);
    EXPECT_FALSE(s.jumpPerformed());
    EXPECT_TRUE(s.inMidAirFromJump());

    int passes = 0;
    // The limit of 100 passes, 2 s at 0.02 s each, stops the loop if the character never lands;
    // the check of inMidAirFromJump after it then fails. The checks come before the step, so the
    // landing pass itself is judged after the loop.
    while (!rig.controller->grounded.currentlyGrounded && passes < 100) {
        EXPECT_EQ(rig.crossfades("Movement"), 0);
        EXPECT_TRUE(s.inMidAirFromJump());
        rig.step(release_jump);
        ++passes;
    }
    EXPECT_GT(passes, 20);  // about 0.6 s in the air
    EXPECT_FALSE(s.inMidAirFromJump());
    EXPECT_EQ(rig.crossfades("Movement"), 1);
}

TEST(PlayerControllerFrame, LandingWithoutAnimatorControllerStillLeavesTheAir) {
    ControllerRig rig;
    rig.add_ground();
    rig.animator->set_controller(nullptr);
    rig.step();
    // Set by hand, without a jump, so that the next pass on the ground is taken for a landing.
    // With no animator controller there is nothing to cross-fade, and the flag has to be cleared
    // all the same.
    rig.state().inMidAirFromJump() = true;
    rig.step();
    EXPECT_FALSE(rig.state().inMidAirFromJump());
}

struct SlopeJumpCase {
    const char* name;
    float slope_angle;
    bool uphill;
    bool valley;
    bool allow_uphill;
    bool allow_downhill;
    bool jump_possible;
    bool jumps;
};

class PlayerControllerSlopeJump : public ::testing::TestWithParam<SlopeJumpCase> {};

// The slope, direction and valley values are written over what the physics step measured on flat
// ground, which lets each rule be tried without building its terrain. They hold only until the
// next ground test.
TEST_P(PlayerControllerSlopeJump, SteepGroundRules) {
    const SlopeJumpCase& k = GetParam();
    ControllerRig rig(ControllerRig::Body::mover, [&](PlayerController& c) {
        c.jumping.allowJumpWhenSlidingFacingUphill = k.allow_uphill;
        c.jumping.allowJumpWhenSlidingFacingDownhill = k.allow_downhill;
    });
    stand_ready(rig);
    const PlayerControllerAccess s = rig.state();
    s.raycastSlopeAngle() = k.slope_angle;
    s.uphill() = k.uphill;
    s.inBetweenSlidableSurfaces() = k.valley;
    s.jumpPossible() = k.jump_possible;
    rig.per_frame_only(press_jump);  // the physics step would measure the flat ground again
    EXPECT_EQ(s.jumpPerformed(), k.jumps);
}

// At 25 degrees the direction does not matter. At 40 the switch for the facing direction decides,
// except that a valley lifts the uphill refusal: uphill with its switch off is refused on a plain
// slope and allowed in a valley. jumpPossible comes before all of this, and without it neither
// flat ground nor a valley gives a jump.
INSTANTIATE_TEST_SUITE_P(
    Rules, PlayerControllerSlopeJump,
    ::testing::Values(SlopeJumpCase{"WalkableSlope", 25, true, false, false, true, true, true},
                      SlopeJumpCase{"SteepUphill", 40, true, false, false, true, true, false},
                      SlopeJumpCase{"SteepDownhill", 40, false, false, false, true, true, true},
                      SlopeJumpCase{"SteepUphillInAValley", 40, true, true, false, true, true, true},
                      SlopeJumpCase{"SteepUphillAllowed", 40, true, false, true, true, true, true},
                      SlopeJumpCase{"SteepDownhillRefused", 40, false, false, false, false, true, false},
                      SlopeJumpCase{"FlatButJumpNotPossible", 0, false, false, false, true, false, false},
                      SlopeJumpCase{"ValleyButJumpNotPossible", 40, false, true, false, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerControllerFrame, JumpInputIsSkippedWhileSwitchedOffWithoutItsSwitch) {
    ControllerRig rig;
    stand_ready(rig);
    rig.controller->set_enabled(false);
    // Read after the setup passes, so it is the value at the moment of switching off. An unchanged
    // timer after three passes with the button down shows that the input handling is left out as a
    // whole, not just the jump.
    const float timer = rig.state().jumpPressedTimer();
    rig.steps(3, press_jump);
    EXPECT_EQ(rig.state().jumpPressedTimer(), timer);
    EXPECT_FALSE(rig.state().jumpPerformed());
}

TEST(PlayerControllerFrame, JumpInputRunsWhileSwitchedOffWithItsSwitch) {
    ControllerRig rig(ControllerRig::Body::mover,
                      [](PlayerController& c) { c.jumping.enableJumpingWhenScriptDisabled = true; });
    stand_ready(rig);
    // Switched off only after stand_ready, so that grounded and jumpPossible have already been
    // found and the switch is all that decides whether the press counts.
    rig.controller->set_enabled(false);
    rig.step(press_jump);
    EXPECT_TRUE(rig.state().jumpPerformed());
    EXPECT_EQ(rig.crossfades("Jump"), 1);
}

}  // namespace
