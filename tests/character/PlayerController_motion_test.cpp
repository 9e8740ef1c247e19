// The movement controller's movement, sliding, gravity and output: the ground and air movement vector,
// the slide vector reset, the sliding block with the slide friction, the late jump clearing, the ground
// stick, gravity with the fall limit and the head-hit stop, and the output through the mover or the
// rigid body with the rise rule and the corrections.

#include "common/alloc_counter.h"
#include "common/controller_rig.h"
#include "common/physics_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using platform::MeshShape;
using platform::Vec3;
using testing_support::add_box;
using testing_support::add_mesh;
using testing_support::ControllerRig;

namespace {

// Writes both axes on each call, so a value held from an earlier step cannot linger in the axis a
// test does not care about.
void stick(platform::Input& in, float horizontal, float vertical) {
    in.set_axis_raw("Horizontal", horizontal);
    in.set_axis_raw("Vertical", vertical);
}
void forward(platform::Input& in) { stick(in, 0.0f, 1.0f); }
void released(platform::Input& in) { stick(in, 0.0f, 0.0f); }

// Rise per unit of horizontal distance on a slope of this many degrees: 20 gives about 0.364, 40
// about 0.839. The tests use it to turn a z position into the height of the slope's surface there.
float tan_deg(float degrees) { return std::tan(degrees * platform::k_deg_to_rad); }
// Leaves out y, so gravity, the ground stick or a jump does not show up in the walking speed being
// compared.
float horizontal_speed(Vec3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// A slope of `degrees` rising toward +z whose surface passes through the origin.
platform::ObjectRef add_slope(platform::World& world, float degrees, Vec3 at = Vec3(0.0f)) {
    // A ramp is placed by the height of its foot and the middle of its length. Half of the 12
    // units lies between foot and middle, so lowering the ramp by 6 * tan brings the middle of the
    // surface to `at`; for 40 degrees that is about 5.03 down. The foot is then at z = -6 relative
    // to `at` and the top at z = +6. Change the length and the 6 has to follow.
    return add_mesh(world, "Slope", MeshShape::ramp, Vec3(8.0f, 1.0f, 12.0f), degrees,
                    at + Vec3(0.0f, -6.0f * tan_deg(degrees), 0.0f));
}

// Gives the rig's mover the kit character's width (0.4).
void kit_width(ControllerRig& rig) { rig.player.get<platform::CharacterController>()->radius = 0.4f; }

// A rig whose character is a simulated rigid body without the engine's gravity, as in the kit.
void simulate_body(ControllerRig& rig) {
    // The body has to be non-kinematic for the physics update to move it and report contacts. The
    // engine's gravity stays off because the controller already puts its own into `moveDirection`;
    // with both, the body would be pulled down twice.
    auto body = rig.player.get<platform::Rigidbody>();
    body->is_kinematic = false;
    body->use_gravity = false;
}

// ---------------------------------------------------------------------------------- movement vector

TEST(PlayerControllerMotion, ReleasedStickDeceleratesByATenthMorePerStepOneStepBehind) {
    ControllerRig rig;
    rig.add_ground();
    // Sixty steps of 0.02 s bring the speed up to the full 6 before the stick is let go, so the
    // decay below starts from a known value.
    rig.steps(60, forward);
    const PlayerControllerAccess s = rig.state();
    ASSERT_NEAR(s.moveSpeed(), 6.0f, 0.01f);
    float previous = s.moveSpeed();
    // The factor shrinks by a tenth per step and multiplies what is left: 6 * 0.9 = 5.4, then *
    // 0.8 = 4.32, then * 0.7 = 3.024. In step 10 the factor reaches 0, so the speed ends at
    // exactly zero instead of creeping toward it.
    for (int k = 1; k <= 10; ++k) {
        rig.step(released);
        // The motion of this step still uses the speed from before this step's decay.
        EXPECT_FLOAT_EQ(horizontal_speed(s.moveDirection()), previous) << "step " << k;
        if (k < 10) {
            EXPECT_NEAR(s.moveSpeed() / previous, 1.0f - 0.1f * static_cast<float>(k), 1e-5f) << "step " << k;
        } else {
            EXPECT_EQ(s.moveSpeed(), 0.0f) << "step 10";
        }
        previous = s.moveSpeed();
    }
    // Since the motion lags the speed by one step, step 10 still moved with the speed left by step
    // 9. One more step is needed before the horizontal motion is zero too.
    rig.step(released);
    EXPECT_EQ(horizontal_speed(s.moveDirection()), 0.0f);
}

TEST(PlayerControllerMotion, InTheAirTheStickGivesTheAirSpeedAndReleasingItStopsAtOnce) {
    // A multiple of 0.5 makes the air branch recognisable: `rotationSpeed2` becomes 8 * 0.5 = 4
    // there, while the ground branch leaves it at 8.
    ControllerRig rig(ControllerRig::Body::mover, [](PlayerController& c) { c.movement.midAirRotationSpeedMultiple = 0.5f; });
    rig.player.set_position(Vec3(0.0f, 50.0f, 0.0f));  // falling all along
    rig.steps(30, forward);
    const PlayerControllerAccess s = rig.state();
    ASSERT_FALSE(rig.controller->grounded.currentlyGrounded);
    ASSERT_GT(s.moveSpeed(), 3.0f);
    EXPECT_FLOAT_EQ(horizontal_speed(s.moveDirection()), s.airSpeed());
    EXPECT_FLOAT_EQ(s.airSpeed(), s.moveSpeed() * 1.1f);
    EXPECT_EQ(s.rotationSpeed2(), 8.0f * 0.5f);

    // A single released step is enough here, in contrast to the ten-step decay on the ground: both
    // the stored speed and the horizontal motion drop to zero in that same step.
    rig.step(released);
    EXPECT_EQ(s.moveSpeed(), 0.0f);
    EXPECT_EQ(s.moveDirection().x, 0.0f);
    EXPECT_EQ(s.moveDirection().z, 0.0f);
}

struct BranchCase {
    const char* name;
    // Steps since the last contact. The cases sit on both sides of the limit: 4 still counts as
    // recent, 5 does not.
    float no_collision_timer;
    bool ground_in_reach;  // ground within `maxGroundedDistance2` under the foot point
    bool ground_branch;
};

class PlayerControllerMovementBranch : public ::testing::TestWithParam<BranchCase> {};

// Calls the movement stage alone with `currentlyGrounded` forced to true, so the result depends on
// the second requirement: a recent contact or, failing that, ground within reach of the foot
// point. If neither holds, the air branch runs in spite of the flag.
TEST_P(PlayerControllerMovementBranch, GroundedFlagNeedsARecentContactOrGroundUnderTheFeet) {
    const BranchCase& k = GetParam();
    ControllerRig rig(ControllerRig::Body::mover, [](PlayerController& c) { c.movement.midAirRotationSpeedMultiple = 0.5f; });
    rig.add_ground(k.ground_in_reach ? 0.0f : -0.5f);
    // One full step gets the controller going; it also lets the character fall a little, which is
    // why the position is put back right after and the probe values are worked out again for it.
    rig.step();
    const PlayerControllerAccess s = rig.state();
    rig.player.set_position(Vec3(0.0f));
    s.refresh_probe_sizes();
    rig.controller->grounded.currentlyGrounded = true;
    s.noCollisionTimer() = k.no_collision_timer;
    // The three values differ so that the outcome names the branch: the ground branch gives z = 2
    // from `moveSpeedAndFriction` and clears y, the air branch gives z = 5 from `airSpeed` and
    // keeps y at 3.
    s.moveDirection() = Vec3(0.0f, 3.0f, 0.0f);
    s.moveSpeedAndFriction() = 2.0f;
    s.airSpeed() = 5.0f;
    // The stage is called directly and not through `rig.step`, so the input frame has to be opened
    // by hand before the stick is set.
    rig.input.begin_frame(1.0f);
    stick(rig.input, 0.0f, 1.0f);
    s.movement_vector(1.0f);
    EXPECT_EQ(s.rotationSpeed2(), k.ground_branch ? 8.0f : 4.0f);
    EXPECT_EQ(s.moveDirection().z, k.ground_branch ? 2.0f : 5.0f);
    EXPECT_EQ(s.moveDirection().y, k.ground_branch ? 0.0f : 3.0f) << "the ground branch zeroes the vertical speed";
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerControllerMovementBranch,
                         ::testing::Values(BranchCase{"RecentContact", 4, false, true},
                                           BranchCase{"OldContactGroundUnderFeet", 5, true, true},
                                           BranchCase{"OldContactNothingUnderFeet", 5, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerControllerMotion, GroundBranchKeepsTheVerticalSpeedOfAJump) {
    ControllerRig rig;
    rig.add_ground();
    rig.steps(3);
    const PlayerControllerAccess s = rig.state();
    // The same ground branch zeroes the vertical speed when this flag is false. Without the
    // exception a jump started in this step would lose its 6 before the output stage could use it.
    s.jumpPerformed() = true;
    s.moveDirection().y = 6.0f;
    s.movement_vector(0.0f);
    EXPECT_EQ(s.moveDirection().y, 6.0f);
}

// ------------------------------------------------------------------------------ slide vector reset

struct ResetCase {
    const char* name;
    // Matters when the character is not grounded: at 4 the slide direction is kept, at 5 it is
    // dropped. With the grounded flag set, even 5 keeps it.
    float no_collision_timer;
    bool grounded, in_air_from_jump, jump_performed, sliding;
    bool reset;
};

class PlayerControllerSlideVectorReset : public ::testing::TestWithParam<ResetCase> {};

// The direction survives if the character is sliding, has no jump started, is not in the air from
// a jump, and is either grounded or had a contact fewer than five steps ago. The stage is called
// alone without a step before it, so no other stage can overwrite the flags set here.
TEST_P(PlayerControllerSlideVectorReset, SurvivesOnlyWhileAlreadySliding) {
    const ResetCase& k = GetParam();
    ControllerRig rig;
    const PlayerControllerAccess s = rig.state();
    s.noCollisionTimer() = k.no_collision_timer;
    rig.controller->grounded.currentlyGrounded = k.grounded;
    s.inMidAirFromJump() = k.in_air_from_jump;
    s.jumpPerformed() = k.jump_performed;
    s.sliding() = k.sliding;
    s.slidingVector() = Vec3(0.3f, 0.5f, 0.1f);
    s.slide_vector_reset();
    EXPECT_EQ(s.slidingVector(), k.reset ? Vec3(0.0f) : Vec3(0.3f, 0.5f, 0.1f));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerControllerSlideVectorReset,
                         ::testing::Values(ResetCase{"Sliding", 0, true, false, false, true, false},
                                           ResetCase{"SlidingAirborneLately", 4, false, false, false, true, false},
                                           ResetCase{"NotSliding", 0, true, false, false, false, true},
                                           ResetCase{"AirborneLong", 5, false, false, false, true, true},
                                           ResetCase{"GroundedLongAfterContact", 5, true, false, false, true, false},
                                           ResetCase{"InTheAirFromAJump", 0, true, true, false, true, true},
                                           ResetCase{"JumpStarted", 0, true, false, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------------------------- sliding block

// State of a character on a slidable slope: every not-sliding condition false.
void slidable(ControllerRig& rig, float angle) {
    // Both angles get the same value, which has to lie above the slope limit of 25 and below 90
    // for a slide to run. It leaves `sliding`, `slideSpeed`, `slideMovement` and `stoppedOnWall`
    // as they are; a test that depends on those sets them itself. Call it before the test's own
    // changes, because it overwrites the jump flags, the contact count and the grounded flag.
    const PlayerControllerAccess s = rig.state();
    s.raycastSlopeAngle() = angle;
    s.groundedAngle() = angle;
    s.slidePossible() = true;
    s.jumpPerformed() = false;
    s.inBetweenSlidableSurfaces() = false;
    s.inMidAirFromJump() = false;
    s.noCollisionTimer() = 0.0f;
    rig.controller->grounded.currentlyGrounded = true;
}

TEST(PlayerControllerMotion, FortyDegreeSlopeStartsASlideAndFacingDecidesTheJump) {
    for (const bool facing_downhill : {true, false}) {
        ControllerRig rig;
    kit_width(rig);
        add_slope(*rig.world, 40.0f);
        rig.player.set_position(Vec3(0.0f, 0.25f, 0.0f));
        // The slope rises toward +z, so a yaw of 180 looks down it and 0 looks up it.
        rig.player.set_euler_angles(Vec3(0.0f, facing_downhill ? 180.0f : 0.0f, 0.0f));
        const PlayerControllerAccess s = rig.state();
        int steps = 0;
        // The character first has to drop onto the slope, so the step in which the slide begins is
        // not fixed. The cap of 20 ends the loop if it never begins, and the assertion after it
        // then reports that.
        while (!s.sliding() && steps < 20) {
            rig.step();
            ++steps;
        }
        const std::string facing = facing_downhill ? "downhill" : "uphill";
        ASSERT_TRUE(s.sliding()) << facing;
        EXPECT_TRUE(rig.controller->grounded.currentlyGrounded) << facing;
        EXPECT_EQ(s.slideSpeed(), 1.0f) << facing << ": the first slide step moves nothing yet";
        EXPECT_EQ(s.uphill(), !facing_downhill);
        // Facing is what separates the two runs: sliding while looking uphill blocks the jump,
        // sliding while looking downhill leaves it possible.
        EXPECT_EQ(s.jumpPossible(), facing_downhill) << facing;

        // Then it slides down the slope, faster and faster.
        const float z0 = rig.player.position().z;
        // Two windows of equal length are compared. Motion goes toward -z, so the second
        // displacement has to be the more negative one if the slide gathers speed.
        rig.steps(10);
        const float z1 = rig.player.position().z;
        rig.steps(10);
        const float z2 = rig.player.position().z;
        EXPECT_LT(z1, z0) << facing;
        EXPECT_LT(z2 - z1, z1 - z0) << facing;
        EXPECT_GT(s.slideSpeed(), 1.0f) << facing;
    }
}

TEST(PlayerControllerMotion, ValleyStopsTheSlideAndAllowsTheJump) {
    ControllerRig rig;
    // 50 degrees is well above the limit, so without the valley flag this state would go on
    // sliding.
    slidable(rig, 50.0f);
    const PlayerControllerAccess s = rig.state();
    s.inBetweenSlidableSurfaces() = true;
    s.sliding() = true;
    // Starts from false so that the true expected below has to come from the sliding block itself.
    s.jumpPossible() = false;
    s.sliding_block();
    EXPECT_FALSE(s.sliding());
    EXPECT_TRUE(s.jumpPossible());
}

struct NotSlidingCase {
    const char* name;
    // Changes one condition after the slide has been shown to run, so the end of the slide can be
    // put down to that condition alone.
    std::function<void(const PlayerControllerAccess&, PlayerController&)> set;
};

class PlayerControllerNotSliding : public ::testing::TestWithParam<NotSlidingCase> {};

TEST_P(PlayerControllerNotSliding, AnyConditionEndsTheSlide) {
    ControllerRig rig;
    slidable(rig, 40.0f);
    const PlayerControllerAccess s = rig.state();
    s.sliding() = true;
    rig.controller->grounded.currentlyGrounded = false;  // so that the grounded angle plays no part
    // A control run: the prepared state has to keep sliding by itself, otherwise each case would
    // pass without its condition doing anything.
    s.sliding_block();
    ASSERT_TRUE(s.sliding()) << "slidable as set up";
    GetParam().set(s, *rig.controller);
    s.sliding_block();
    EXPECT_FALSE(s.sliding());
    EXPECT_TRUE(s.jumpPossible());
}

// The first two cases fix the range of angles as open at both ends: exactly 25 (the slope limit)
// does not slide and neither does exactly 90, while the 40 of the control run does.
INSTANTIATE_TEST_SUITE_P(
    Conditions, PlayerControllerNotSliding,
    ::testing::Values(
        NotSlidingCase{"Vertical", [](const PlayerControllerAccess& s, PlayerController&) { s.raycastSlopeAngle() = 90; }},
        NotSlidingCase{"AtTheLimit", [](const PlayerControllerAccess& s, PlayerController&) { s.raycastSlopeAngle() = 25; }},
        NotSlidingCase{"JumpStarted", [](const PlayerControllerAccess& s, PlayerController&) { s.jumpPerformed() = true; }},
        NotSlidingCase{"NoSlidePossible", [](const PlayerControllerAccess& s, PlayerController&) { s.slidePossible() = false; }},
        NotSlidingCase{"Valley",
                       [](const PlayerControllerAccess& s, PlayerController&) { s.inBetweenSlidableSurfaces() = true; }},
        NotSlidingCase{"InTheAirFromAJump",
                       [](const PlayerControllerAccess& s, PlayerController&) { s.inMidAirFromJump() = true; }},
        NotSlidingCase{"GroundedOnWalkableGround",
                       [](const PlayerControllerAccess& s, PlayerController& c) {
                           // The grounded angle counts only while the character is grounded, so
                           // the flag cleared by the test has to be set again. 20 is under the
                           // limit of 25, which ends the slide although the raycast angle still
                           // says 40.
                           c.grounded.currentlyGrounded = true;
                           s.groundedAngle() = 20;
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerControllerMotion, StoppedOnAWallAfterAJumpSlides) {
    ControllerRig rig;
    slidable(rig, 60.0f);
    const PlayerControllerAccess s = rig.state();
    s.inMidAirFromJump() = true;
    // Being in the air from a jump ends a slide on its own, as the condition cases show. Having
    // been stopped on a wall overrides that, so both flags are needed to reach this path.
    s.stoppedOnWall() = true;
    s.moveDirection().y = -30.0f;
    s.sliding_block();
    EXPECT_TRUE(s.sliding());
    EXPECT_LT(s.moveDirection().y, -30.0f) << "not held at -gravity in the air from a jump";
}

TEST(PlayerControllerMotion, MoverSlideHoldsTheFallAtGravity) {
    ControllerRig rig;
    slidable(rig, 40.0f);
    const PlayerControllerAccess s = rig.state();
    s.sliding() = true;
    // Faster than the limit for a sliding mover: gravity is 20, so -30 is brought back to -20.
    s.moveDirection().y = -30.0f;
    s.sliding_block();
    EXPECT_EQ(s.moveDirection().y, -20.0f);

    // Airborne with the last contact more than two steps ago: held at -gravity whatever the speed.
    s.noCollisionTimer() = 3.0f;
    rig.controller->grounded.currentlyGrounded = false;
    // Starting from 0, which is slower than -20, shows that the fall is set to -gravity in this
    // state and not merely capped at it.
    s.moveDirection().y = 0.0f;
    s.sliding_block();
    ASSERT_TRUE(s.sliding());
    EXPECT_EQ(s.moveDirection().y, -20.0f);
}

TEST(PlayerControllerMotion, SlideEndsAfterFiveStepsWithoutContactInTheAir) {
    ControllerRig rig;
    slidable(rig, 40.0f);
    const PlayerControllerAccess s = rig.state();
    s.sliding() = true;
    rig.controller->grounded.currentlyGrounded = false;
    // Five steps without contact while not grounded is where the slide ends; with 3, in the test
    // before this one, it still runs.
    s.noCollisionTimer() = 5.0f;
    s.moveDirection().y = -3.0f;
    // Facing uphill on ground still steep enough to slide keeps the jump blocked, so ending the
    // slide does not by itself give the jump back.
    s.uphill() = true;
    s.sliding_block();
    EXPECT_FALSE(s.sliding());
    EXPECT_EQ(s.moveDirection().y, -20.0f) << "the mover's fall goes on at -gravity";
    EXPECT_FALSE(s.jumpPossible()) << "still on slidable ground facing uphill";
}

// The rigid body's slide: falling close above steep ground it is put onto it; farther up, or not
// falling, it gets the slide's vertical part (or nothing) instead.
struct SnapCase {
    const char* name;
    float slope;     // degrees of the ground under the character
    // Measured from the slope's surface at the origin, which is at height 0, so the gap is also
    // the character's y. A gap of 0.1 is close enough to be put down, 0.3 is not.
    float gap;       // the character's height above the ground
    // Set apart from `moveDirection().y`, which is -1 in all the cases: the decision follows this
    // value, as the case with 0 here shows.
    float y_vel;     // the body's vertical speed as the per-frame work saw it
    bool snapped;    // put onto the ground
    bool falls_on;   // the slide's vertical part is added
    // GoogleTest finds this by argument lookup and prints the case's name in failure messages in
    // place of the struct's raw bytes.
    friend void PrintTo(const SnapCase& c, std::ostream* os) { *os << c.name; }
};

class PlayerControllerRigidSlideSnap : public ::testing::TestWithParam<SnapCase> {};

TEST_P(PlayerControllerRigidSlideSnap, FallingCloseAboveSteepGroundTheBodyIsPutOntoIt) {
    const SnapCase& k = GetParam();
    ControllerRig rig(ControllerRig::Body::rigid_body);
    add_slope(*rig.world, k.slope);
    rig.step();
    rig.player.set_position(Vec3(0.0f, k.gap, 0.0f));
    const PlayerControllerAccess s = rig.state();
    s.refresh_probe_sizes();
    slidable(rig, 40.0f);  // the slide runs whatever the ground: the snap looks at the ground itself
    s.sliding() = true;
    // With no slide movement and no slide direction there is no sideways part, so x and z have to
    // stay at 0 and the vertical result is just the starting -1 plus what the slide adds.
    s.slideMovement() = Vec3(0.0f);
    s.slidingVector() = Vec3(0.0f);
    s.yVel() = k.y_vel;
    s.moveDirection() = Vec3(0.0f, -1.0f, 0.0f);
    s.sliding_block();
    ASSERT_TRUE(s.sliding());
    EXPECT_NEAR(rig.player.position().y, k.snapped ? 0.0f : k.gap, 1e-4f);
    EXPECT_EQ(rig.player.position().x, 0.0f);
    EXPECT_EQ(rig.player.position().z, 0.0f);
    // With no slide movement yet the slide's vertical part is the -8 alone.
    EXPECT_FLOAT_EQ(s.moveDirection().y, k.falls_on ? -9.0f : -1.0f);
}

// A height of 0.1 over steep ground while falling gives y = 0 and leaves the speed at -1. A height
// of 0.3 leaves the body where it is and gives -1 - 8 = -9. Not falling, or ground of 20 degrees,
// which is under the limit of 25, leaves both height and speed alone.
INSTANTIATE_TEST_SUITE_P(Cases, PlayerControllerRigidSlideSnap,
                         ::testing::Values(SnapCase{"FallingJustAbove", 40.0f, 0.1f, -1.0f, true, false},
                                           SnapCase{"FallingHigherUp", 40.0f, 0.3f, -1.0f, false, true},
                                           SnapCase{"NotFalling", 40.0f, 0.1f, 0.0f, false, false},
                                           SnapCase{"FallingOverWalkableGround", 20.0f, 0.1f, -1.0f, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerControllerMotion, FallOnASteepContactIsCappedAtGravity) {
    ControllerRig rig;
    const PlayerControllerAccess s = rig.state();
    // No near-ground hit, a contact one step old and a slide direction that is not zero describe a
    // fall along a steep contact. The cap brings -50 to -20 here although no slide is running.
    s.angHit() = false;
    s.noCollisionTimer() = 1.0f;
    s.slidingVector() = Vec3(0.0f, 0.5f, -0.5f);
    s.raycastSlopeAngle() = 0.0f;  // not sliding: only the cap acts on the vertical speed
    s.moveDirection().y = -50.0f;
    s.sliding_block();
    EXPECT_EQ(s.moveDirection().y, -20.0f);
}

struct NudgeCase {
    const char* name;
    // Changes only the controller's stored angle; the slope in the world stays at 50 degrees in
    // all the cases, so the ray ahead meets the same surface and normal.
    float raycast_slope_angle;
    float slide_speed;
    bool nudged;
};

class PlayerControllerSlideNudge : public ::testing::TestWithParam<NudgeCase> {};

TEST_P(PlayerControllerSlideNudge, SlowSlideOnVerySteepGroundIsPushedOffTheSurfaceAhead) {
    const NudgeCase& k = GetParam();
    ControllerRig rig;
    add_slope(*rig.world, 50.0f);
    rig.step();
    rig.player.set_position(Vec3(0.0f));
    const PlayerControllerAccess s = rig.state();
    s.refresh_probe_sizes();
    slidable(rig, k.raycast_slope_angle);
    s.sliding() = true;
    s.slideSpeed() = k.slide_speed;
    s.slideMovement() = Vec3(0.0f);
    s.slidingVector() = Vec3(0.0f);
    // Together with the zeroed slide movement and direction this leaves the push as the one source
    // of horizontal motion.
    s.moveDirection() = Vec3(0.0f);
    s.sliding_block();
    // The ray down and ahead meets the slope rising ahead, whose normal leans back toward -z.
    const float expected = k.nudged ? -std::sin(50.0f * platform::k_deg_to_rad) / 20.0f : 0.0f;
    // The push is the normal's horizontal part divided by 20: sin 50 = 0.766, so z becomes about
    // -0.038. x stays 0 because the slope does not lean sideways.
    EXPECT_NEAR(s.moveDirection().z, expected, 1e-5f);
    EXPECT_NEAR(s.moveDirection().x, 0.0f, 1e-6f);
}

// The push needs an angle above 45 and a slide speed of at most about 1.1: 50 degrees with 1.1 is
// still pushed, 50 degrees with 1.2 is not, and neither is exactly 45 degrees at speed 1.
INSTANTIATE_TEST_SUITE_P(Cases, PlayerControllerSlideNudge,
                         ::testing::Values(NudgeCase{"SlowOnVerySteep", 50, 1.0f, true},
                                           NudgeCase{"AtTheSpeedLimit", 50, 1.1f, true},
                                           NudgeCase{"Faster", 50, 1.2f, false},
                                           NudgeCase{"At45", 45, 1.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FrictionCase {
    const char* name;
    float slide_friction;
    bool in_air_from_jump;
    // Worked out for one step of 0.02 s. On the ground 1 - 8 * 0.02 = 0.84 is kept; in the air
    // from a jump the loss is smaller, 1 - 5.333 * 0.02 = 0.893. The cases with zero or negative
    // friction return before this value is read.
    float keep;  // the share of the slide movement kept by this step
};

class PlayerControllerSlideFriction : public ::testing::TestWithParam<FrictionCase> {};

TEST_P(PlayerControllerSlideFriction, SlideMovementCarriesOnAndDiesOut) {
    const FrictionCase& k = GetParam();
    ControllerRig rig(ControllerRig::Body::mover, [&](PlayerController& c) { c.movement.slideFriction = k.slide_friction; });
    rig.step();
    const PlayerControllerAccess s = rig.state();
    s.raycastSlopeAngle() = 0.0f;  // not sliding
    s.inMidAirFromJump() = k.in_air_from_jump;
    // Has a vertical part on purpose: it must not reach `moveDirection`, but it does feed the
    // growth of the slide speed.
    const Vec3 before(0.0f, -0.5f, -0.6f);
    s.slideMovement() = before;
    s.slideSpeed() = 2.0f;
    s.moveDirection() = Vec3(1.0f, 0.0f, 0.0f);
    s.sliding_block();
    // A friction of zero or less switches the carry-on off: the stored movement is neither reduced
    // nor added to the motion, and the slide speed goes back to its resting value of 1.
    if (k.slide_friction <= 0.0f) {
        EXPECT_EQ(s.slideMovement(), before) << "neither decayed ...";
        EXPECT_EQ(s.moveDirection(), Vec3(1.0f, 0.0f, 0.0f)) << "... nor applied";
        EXPECT_EQ(s.slideSpeed(), 1.0f);
        return;
    }
    const Vec3 kept = before * k.keep;
    EXPECT_NEAR(glm::distance(s.slideMovement(), kept), 0.0f, 1e-5f);
    EXPECT_NEAR(s.moveDirection().x, 1.0f, 1e-6f);
    // Uses the slide speed from before this step's growth. On the ground 0.84 * -0.6 = -0.504,
    // times 2 gives -1.008; with the grown speed the result would be larger.
    EXPECT_NEAR(s.moveDirection().z, kept.z * 2.0f, 1e-5f);
    EXPECT_EQ(s.moveDirection().y, 0.0f) << "the carry-on moves only sideways";
    // A downward movement raises the speed: kept.y is 0.84 * -0.5 = -0.42, so on the ground the
    // speed goes from 2 to 2 + 0.42 * 0.02 * 20 = 2.168.
    EXPECT_NEAR(s.slideSpeed(), 2.0f - kept.y * 0.02f * 20.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerControllerSlideFriction,
                         ::testing::Values(FrictionCase{"Three", 3.0f, false, 1.0f - 8.0f * 0.02f},
                                           FrictionCase{"ThreeInTheAirFromAJump", 3.0f, true, 1.0f - 24.0f / 4.5f * 0.02f},
                                           FrictionCase{"Zero", 0.0f, false, 0.0f},
                                           FrictionCase{"Negative", -1.0f, false, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// While the slide's carry-on dies out, a grounded rigid body with a recent contact is set onto the ground
// under its foot point; the mover, a jump or no recent contact leaves the height alone.
struct CarryHeightCase {
    const char* name;
    ControllerRig::Body body;
    // May be empty, which leaves the base state as prepared. The test checks for that first,
    // because calling an empty std::function throws.
    std::function<void(const PlayerControllerAccess&, PlayerController&)> set;
    bool set_down;
    friend void PrintTo(const CarryHeightCase& c, std::ostream* os) { *os << c.name; }
};

class PlayerControllerCarryOnHeight : public ::testing::TestWithParam<CarryHeightCase> {};

TEST_P(PlayerControllerCarryOnHeight, RigidBodyIsSetOntoTheGroundUnderItsFeet) {
    const CarryHeightCase& k = GetParam();
    ControllerRig rig(k.body);
    rig.add_ground();
    rig.step();
    // Hangs 0.15 above the ground at an x and z other than zero, so the checks can tell a pure
    // change of height from a move to some other point.
    rig.player.set_position(Vec3(1.0f, 0.15f, 2.0f));
    const PlayerControllerAccess s = rig.state();
    s.refresh_probe_sizes();
    s.raycastSlopeAngle() = 0.0f;  // not sliding
    s.jumpPerformed() = false;
    s.inMidAirFromJump() = false;
    s.noCollisionTimer() = 0.0f;
    rig.controller->grounded.currentlyGrounded = true;
    if (k.set) k.set(s, *rig.controller);
    // The body is set down only while the carry-on is active, so there has to be slide movement
    // left. The assertion after the call makes sure that this step did not use it up.
    s.slideMovement() = Vec3(0.0f, -0.5f, -0.6f);
    s.sliding_block();
    ASSERT_GT(platform::magnitude(s.slideMovement()), 0.0f) << "the carry-on is still on";
    EXPECT_NEAR(rig.player.position().y, k.set_down ? 0.0f : 0.15f, 1e-5f);
    EXPECT_EQ(rig.player.position().x, 1.0f);
    EXPECT_EQ(rig.player.position().z, 2.0f);
}

// The first case has every requirement met and ends at y = 0. The others each take one away (the
// rigid body, no jump, the grounded flag, a contact fewer than five steps ago) and stay at 0.15.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerControllerCarryOnHeight,
    ::testing::Values(
        CarryHeightCase{"RigidBody", ControllerRig::Body::rigid_body, {}, true},
        CarryHeightCase{"Mover", ControllerRig::Body::mover, {}, false},
        CarryHeightCase{"Jumping", ControllerRig::Body::rigid_body,
                        [](const PlayerControllerAccess& s, PlayerController&) { s.jumpPerformed() = true; }, false},
        CarryHeightCase{"InTheAirFromAJump", ControllerRig::Body::rigid_body,
                        [](const PlayerControllerAccess& s, PlayerController&) { s.inMidAirFromJump() = true; }, false},
        CarryHeightCase{"NotGrounded", ControllerRig::Body::rigid_body,
                        [](const PlayerControllerAccess&, PlayerController& c) { c.grounded.currentlyGrounded = false; },
                        false},
        CarryHeightCase{"NoRecentContact", ControllerRig::Body::rigid_body,
                        [](const PlayerControllerAccess& s, PlayerController&) { s.noCollisionTimer() = 5.0f; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerControllerMotion, AfterASlideTheCarryOnDiesOutOnTheFlat) {
    ControllerRig rig;
    kit_width(rig);
    rig.add_ground();
    // The slope's surface comes out of the flat ground at z = 2; the part below that is under the
    // plane. At z = 4 it is 2 * tan 40 = 1.68 high, and the character starts a tenth above it.
    add_slope(*rig.world, 40.0f, Vec3(0.0f, 0.0f, 2.0f));
    rig.player.set_position(Vec3(0.0f, 2.0f * tan_deg(40.0f) + 0.1f, 4.0f));
    rig.player.set_euler_angles(Vec3(0.0f, 180.0f, 0.0f));
    const PlayerControllerAccess s = rig.state();
    bool slid = false;
    int steps = 0;
    // `sliding` is also false before the character lands, so the loop waits for a slide that has
    // begun and then ended. `slid` remembers the beginning.
    while (!(slid && !s.sliding()) && steps < 200) {
        rig.step();
        slid = slid || s.sliding();
        ++steps;
    }
    ASSERT_TRUE(slid);
    ASSERT_FALSE(s.sliding()) << "off the slope";
    const float carried = platform::magnitude(s.slideMovement());
    ASSERT_GT(carried, 0.1f);
    // The loss is a share of what is left, so it falls off quickly: if 0.84 is kept per step, as
    // with a friction of 3 on the ground, 40 steps leave about a thousandth.
    rig.steps(40);
    EXPECT_LT(platform::magnitude(s.slideMovement()), carried * 0.01f);
    EXPECT_LT(horizontal_speed(s.moveDirection()), 0.05f);
}

// ------------------------------------------------------------------------------- late jump clearing

struct ClearCase {
    const char* name;
    bool grounded, ang_hit;
    float no_collision_timer;
    bool in_air_from_jump;
    bool cleared;
};

class PlayerControllerLateJumpClear : public ::testing::TestWithParam<ClearCase> {};

// The flag is cleared if the character is grounded or has ground close by, had a contact fewer
// than five steps ago, and is not marked as in the air from a jump. Without this a jump that never
// left the ground would go on counting as started, and the ground stick, the slide and the height
// corrections would stay off.
TEST_P(PlayerControllerLateJumpClear, ClearsAJumpThatNeverLeft) {
    const ClearCase& k = GetParam();
    ControllerRig rig;
    const PlayerControllerAccess s = rig.state();
    rig.controller->grounded.currentlyGrounded = k.grounded;
    s.angHit() = k.ang_hit;
    s.noCollisionTimer() = k.no_collision_timer;
    s.inMidAirFromJump() = k.in_air_from_jump;
    s.jumpPerformed() = true;
    s.late_jump_clear();
    EXPECT_EQ(s.jumpPerformed(), !k.cleared);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerControllerLateJumpClear,
                         ::testing::Values(ClearCase{"Grounded", true, false, 4, false, true},
                                           ClearCase{"NearGround", false, true, 0, false, true},
                                           ClearCase{"Airborne", false, false, 0, false, false},
                                           ClearCase{"OldContact", true, true, 5, false, false},
                                           ClearCase{"InTheAirFromAJump", true, true, 0, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------------------------ ground stick

TEST(PlayerControllerMotion, WalkingDownAWalkableSlopeTheMoverStaysOnIt) {
    ControllerRig rig;
    kit_width(rig);
    add_slope(*rig.world, 20.0f);
    // The surface at z = 4 is 4 * tan 20 = 1.46 high; the extra tenth keeps the character from
    // starting inside the slope.
    rig.player.set_position(Vec3(0.0f, 4.0f * tan_deg(20.0f) + 0.1f, 4.0f));
    rig.player.set_euler_angles(Vec3(0.0f, 180.0f, 0.0f));  // facing downhill
    rig.steps(10);
    const PlayerControllerAccess s = rig.state();
    ASSERT_TRUE(rig.controller->grounded.currentlyGrounded);
    int steps = 0;
    bool always_touching = true;
    bool always_grounded = true;
    while (rig.player.position().z > -4.0f && steps < 150) {
        rig.step([](platform::Input& in) { stick(in, 0.0f, -1.0f); });
        // The first eleven steps are left out of the check while the character gets going.
        if (steps > 10) {
            // The count is raised at the start of a step and reset by the mover's hit in the
            // output stage, so a zero after the step means that the mover touched the ground in
            // that very step.
            always_touching = always_touching && s.noCollisionTimer() == 0.0f;
            always_grounded = always_grounded && rig.controller->grounded.currentlyGrounded;
        }
        ++steps;
    }
    ASSERT_LT(steps, 150);
    EXPECT_TRUE(always_touching) << "the mover touched the slope in every step";
    EXPECT_TRUE(always_grounded);
    EXPECT_FALSE(s.sliding());
}

TEST(PlayerControllerMotion, GroundStickAddsNothingToACharacterStandingStill) {
    ControllerRig rig;
    kit_width(rig);
    add_slope(*rig.world, 20.0f);
    rig.player.set_position(Vec3(0.0f, 0.2f, 0.0f));
    rig.player.set_euler_angles(Vec3(0.0f, 90.0f, 0.0f));  // across the slope: no downhill push
    rig.steps(20);
    const PlayerControllerAccess s = rig.state();
    ASSERT_TRUE(rig.controller->grounded.currentlyGrounded);
    // Makes sure that the stick is active at all: at 1 degree or less the mover skips it, and the
    // zeros below would prove nothing.
    ASSERT_GT(s.raycastSlopeAngle(), 1.0f);
    s.moveDirection() = Vec3(0.0f);
    s.ground_stick();
    EXPECT_EQ(s.moveDirection().y, 0.0f);
    // Walking across the slope the ground does not fall away either.
    s.moveDirection() = rig.player.forward() * 6.0f;
    // The direction runs along x, where the slope keeps its height, so there is no fall ahead to
    // follow and the vertical speed stays at zero.
    s.ground_stick();
    EXPECT_NEAR(s.moveDirection().y, 0.0f, 1e-4f);
}

TEST(PlayerControllerMotion, GroundStickLowersTheVerticalSpeedByTheSlopeFallingAwayAhead) {
    ControllerRig rig;
    kit_width(rig);
    add_slope(*rig.world, 20.0f);
    rig.player.set_position(Vec3(0.0f, 0.2f, 0.0f));
    rig.player.set_euler_angles(Vec3(0.0f, 180.0f, 0.0f));
    rig.steps(20);
    const PlayerControllerAccess s = rig.state();
    ASSERT_TRUE(rig.controller->grounded.currentlyGrounded);
    s.moveDirection() = Vec3(0.0f, 0.0f, -5.0f);
    s.ground_stick();
    // Moving 5 units a second down a slope that drops 0.364 per unit needs a vertical speed of
    // -1.82 to stay parallel to the surface. The push of cos 20 = 0.94 comes on top, for about
    // -2.76 in total.
    const float fall = 5.0f * tan_deg(20.0f);
    const float push = std::cos(20.0f * platform::k_deg_to_rad);  // the ground ahead is lower
    EXPECT_NEAR(s.moveDirection().y, -fall - push, 1e-3f);
}

// The rigid body's ground stick: its probe looks a tenth of a unit ahead, and it sticks to walkable
// ground only, and not while sliding (the mover sticks on any slope steeper than 1 degree).
struct BodyStickCase {
    const char* name;
    float slope;         // degrees, rising toward +z
    // Compared with two distances: the stick's probe a tenth ahead and the downhill push's look
    // half a unit ahead.
    float ahead;         // where the ground ends ahead of the character (0: it does not)
    bool sliding;
    bool stuck;
    friend void PrintTo(const BodyStickCase& c, std::ostream* os) { *os << c.name; }
};

class PlayerControllerRigidGroundStick : public ::testing::TestWithParam<BodyStickCase> {};

TEST_P(PlayerControllerRigidGroundStick, LowersTheVerticalSpeedOnWalkableGroundFallingAwayAhead) {
    const BodyStickCase& k = GetParam();
    ControllerRig rig(ControllerRig::Body::rigid_body);
    if (k.ahead > 0.0f) {
        // The slope through the origin, ending a little ahead of the character, which faces downhill
        // (toward -z): its foot is at z = -ahead, with nothing below.
        add_mesh(*rig.world, "Slope", MeshShape::ramp, Vec3(8.0f, 1.0f, 6.0f), k.slope,
                 Vec3(0.0f, -k.ahead * tan_deg(k.slope), 3.0f - k.ahead));
        rig.player.set_position(Vec3(0.0f, 0.2f, 0.0f));
    } else {
        add_slope(*rig.world, k.slope);
        rig.player.set_position(Vec3(0.0f, 0.2f, 0.0f));
    }
    rig.player.set_euler_angles(Vec3(0.0f, 180.0f, 0.0f));
    // One real step gets the controller going. The flags it leaves behind are then replaced by
    // those of the case, so the stick is tested by itself, whatever the landing did.
    rig.step();
    const PlayerControllerAccess s = rig.state();
    s.refresh_probe_sizes();
    rig.controller->grounded.currentlyGrounded = true;
    s.jumpPerformed() = false;
    s.sliding() = k.sliding;
    s.raycastSlopeAngle() = k.slope;
    s.moveDirection() = Vec3(0.0f, 0.0f, -5.0f);
    s.ground_stick();
    if (!k.stuck) {
        EXPECT_EQ(s.moveDirection().y, 0.0f);
        return;
    }
    const float fall = 5.0f * tan_deg(k.slope);
    // The downhill push needs ground half a unit ahead, lower than half a unit behind.
    const float push = k.ahead > 0.0f ? 0.0f : std::cos(k.slope * platform::k_deg_to_rad);
    EXPECT_NEAR(s.moveDirection().y, -fall - push, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerControllerRigidGroundStick,
                         ::testing::Values(BodyStickCase{"WalkableSlope", 20.0f, 0.0f, false, true},
                                           BodyStickCase{"Sliding", 20.0f, 0.0f, true, false},
                                           BodyStickCase{"TooSteep", 40.0f, 0.0f, false, false},
                                           BodyStickCase{"GroundEndsWithinATenthAhead", 20.0f, 0.05f, false, false},
                                           BodyStickCase{"GroundEndsFartherAhead", 20.0f, 0.15f, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerControllerMotion, RigidBodyWalksDownAWalkableSlopeFromTheFlatOnItAtItsWalkingSpeed) {
    ControllerRig rig(ControllerRig::Body::rigid_body);
    simulate_body(rig);
    // Height of the slope's upper end at z = 6, about 2.18. The plane is 10 long around z = 11, so
    // it starts right at that end and the walk crosses from flat to slope without a step.
    const float top = 6.0f * tan_deg(20.0f);
    add_slope(*rig.world, 20.0f);
    add_mesh(*rig.world, "Top", MeshShape::plane, Vec3(8.0f, 1.0f, 10.0f), 0.0f, Vec3(0.0f, top, 11.0f));
    rig.player.set_position(Vec3(0.0f, top + 0.05f, 8.0f));
    rig.steps(20);
    const PlayerControllerAccess s = rig.state();
    const auto downhill = [](platform::Input& in) { stick(in, 0.0f, -1.0f); };
    int grounded_steps = 0;
    int touching_steps = 0;
    // The starting values of these three lie outside the accepted results, so the first counted
    // step replaces them.
    float lowest = 1.0f;
    float highest = -1.0f;
    float slowest = 2.0f;
    int steps = 0;
    for (; rig.player.position().z > -4.0f && steps < 200; ++steps) {
        const float z = rig.player.position().z;
        // Read before the step, because the motion of a step uses the speed from before that
        // step's update.
        const float speed = s.moveSpeedAndFriction();
        rig.step(downhill);
        const Vec3 p = rig.player.position();
        if (steps < 20 || p.z > 5.5f) continue;  // up to speed, and past the top's edge
        ++grounded_steps;
        if (!rig.controller->grounded.currentlyGrounded) --grounded_steps;
        if (s.noCollisionTimer() == 0.0f) ++touching_steps;
        // The capsule's lowest point above the slope where it touches.
        const float above = p.y - p.z * tan_deg(20.0f) - (0.5f / std::cos(20.0f * platform::k_deg_to_rad) - 0.5f);
        // A round bottom of radius 0.5 touches a slope beside its lowest point, which then hangs
        // 0.5 / cos 20 - 0.5 = 0.032 above the surface straight below. With that taken off,
        // `above` is 0 in exact contact, negative when sunk in and positive when lifted off.
        lowest = std::min(lowest, above);
        highest = std::max(highest, above);
        // Distance covered over the distance expected from the speed in 0.02 s; 1 means that no
        // walking speed is lost on the way down.
        slowest = std::min(slowest, (z - p.z) / (speed * 0.02f));
    }
    ASSERT_LT(steps, 200) << "reached the foot";
    const int counted = grounded_steps;
    ASSERT_GT(counted, 20);
    EXPECT_EQ(touching_steps, counted) << "in contact with the slope in every step";
    EXPECT_GT(lowest, -0.01f);
    EXPECT_LT(highest, 0.01f) << "kept to the slope";
    EXPECT_GT(slowest, 0.95f) << "at its walking speed";
    EXPECT_FALSE(s.sliding());
}

TEST(PlayerControllerMotion, NoGroundStickDuringAJumpOrOnFlatGroundWithTheMover) {
    ControllerRig rig;
    rig.add_ground();
    rig.steps(3);
    const PlayerControllerAccess s = rig.state();
    s.moveDirection() = Vec3(0.0f, 0.0f, -5.0f);
    s.ground_stick();
    EXPECT_EQ(s.moveDirection().y, 0.0f) << "flat: the slope angle is not above 1";
    // Lifts the angle above the 1 degree threshold, so that from here on the jump flag is what
    // keeps the stick from acting.
    s.raycastSlopeAngle() = 20.0f;
    s.jumpPerformed() = true;
    s.ground_stick();
    EXPECT_EQ(s.moveDirection().y, 0.0f);
}

// ----------------------------------------------------------------------------------------- gravity

TEST(PlayerControllerMotion, FallSpeedStopsAt90) {
    ControllerRig rig;
    rig.player.set_position(Vec3(0.0f, 1000.0f, 0.0f));
    // Gravity adds 0.4 per step, so 90 is reached after about 225 steps and the remaining ones run
    // at the limit. The fall covers roughly 340 of the 1000 units.
    rig.steps(300);
    const PlayerControllerAccess s = rig.state();
    EXPECT_EQ(s.moveDirection().y, -90.0f);
    const float y = rig.player.position().y;
    rig.step();
    // The tolerance is wider than elsewhere because two heights of several hundred units are
    // subtracted in single precision.
    EXPECT_NEAR(y - rig.player.position().y, 90.0f * 0.02f, 1e-3f);
}

struct GravityCase {
    const char* name;
    bool add_gravity, jump_pressed, grounded, head_hit;
    float before, after;
};

class PlayerControllerGravity : public ::testing::TestWithParam<GravityCase> {};

// The stage works in a fixed order: add gravity, limit the fall, then stop on a head hit.
// `add_gravity` switches off just the first part; the other two still act on the speed.
TEST_P(PlayerControllerGravity, GravityLimitAndHeadHit) {
    const GravityCase& k = GetParam();
    ControllerRig rig;
    rig.step();
    const PlayerControllerAccess s = rig.state();
    s.jumpPressed() = k.jump_pressed;
    rig.controller->grounded.currentlyGrounded = k.grounded;
    s.headHit() = k.head_hit;
    s.moveDirection().y = k.before;
    s.gravity(k.add_gravity);
    EXPECT_FLOAT_EQ(s.moveDirection().y, k.after);
}

// One step takes 20 * 0.02 = 0.4 off, so 1.0 becomes 0.6. Near the limit -89.8 - 0.4 = -90.2 is
// held at -90. A buffered jump suspends gravity only on the ground. A head hit gives 0 whatever
// came before it, even from a fall of -120.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerControllerGravity,
    ::testing::Values(GravityCase{"Gravity", true, false, true, false, 1.0f, 0.6f},
                      GravityCase{"BufferedJumpOnTheGround", true, true, true, false, 1.0f, 1.0f},
                      GravityCase{"BufferedJumpInTheAir", true, true, false, false, 1.0f, 0.6f},
                      GravityCase{"SwitchedOff", false, false, false, false, 1.0f, 1.0f},
                      GravityCase{"FallLimit", true, false, false, false, -89.8f, -90.0f},
                      GravityCase{"FallLimitWithoutGravity", false, false, false, false, -120.0f, -90.0f},
                      GravityCase{"HeadHit", true, false, false, true, 5.0f, 0.0f},
                      GravityCase{"HeadHitAfterTheLimit", false, false, false, true, -120.0f, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerControllerMotion, GravitySwitchOffWhileSwitchedOffHoldsTheCharacterInTheAir) {
    ControllerRig rig(ControllerRig::Body::mover, [](PlayerController& c) {
        c.enableGravityWhenScriptDisabled = false;
        c.attacking.enableAttackingWhenScriptDisabled = true;  // keeps the disabled stepping going
    });
    rig.player.set_position(Vec3(0.0f, 10.0f, 0.0f));
    rig.steps(5);
    const PlayerControllerAccess s = rig.state();
    ASSERT_LT(s.moveDirection().y, -1.0f) << "falling while switched on";
    rig.controller->set_enabled(false);
    // One step after switching off lets the change take effect before the height is noted.
    rig.step();
    const float y = rig.player.position().y;
    const float passes = s.decelerationRate();
    rig.steps(10);
    // The deceleration rate grows by a tenth per pass while the movement stage is skipped, so it
    // serves as a pass counter. Without this check a controller that had stopped stepping
    // altogether would also hold its height.
    EXPECT_GT(s.decelerationRate(), passes + 0.5f) << "the passes ran";
    EXPECT_EQ(s.moveDirection().y, 0.0f);
    EXPECT_EQ(rig.player.position().y, y);
}

// ------------------------------------------------------------------------------------------ output

struct RiseCase {
    const char* name;
    bool jump_performed, sliding;
    bool set_back;
};

class PlayerControllerRiseRule : public ::testing::TestWithParam<RiseCase> {};

TEST_P(PlayerControllerRiseRule, AStepOfAPointFifteenInOneMoveIsSetBackOnlyWhileWalking) {
    const RiseCase& k = GetParam();
    ControllerRig rig;
    kit_width(rig);
    rig.add_ground();
    // The box is 0.15 high with its base at height 0 and 3 deep around z = 2, so its top is at
    // 0.15 and its near edge at z = 0.5.
    add_box(*rig.world, "Step", Vec3(0.0f, 0.075f, 2.0f), Vec3(4.0f, 0.15f, 3.0f));  // from z = 0.5
    rig.steps(5);
    const PlayerControllerAccess s = rig.state();
    const float before = rig.player.position().y;
    ASSERT_TRUE(rig.controller->grounded.currentlyGrounded);
    s.jumpPerformed() = k.jump_performed;
    s.sliding() = k.sliding;
    // One move carries the whole foot over the step's edge.
    s.moveDirection() = Vec3(0.0f, -0.4f, 50.0f);
    // 50 * 0.02 s is a move of 1 unit. With a radius of 0.4 the character's rear ends up near z =
    // 0.6, past the edge at 0.5, so nothing but the step's top is left underneath.
    s.output();
    const float after = rig.player.position().y;
    EXPECT_GT(rig.player.position().z, 0.9f) << "over the step";
    // Just the height is put back, and exactly; the forward part of the move stays, as the check
    // on z shows.
    if (k.set_back) {
        EXPECT_EQ(after, before);
    } else {
        EXPECT_GT(after - before, 0.15f - 1e-4f) << "on top of the step";
    }
    // The stored height has to be the one after the correction, since that is where the next step
    // starts from.
    EXPECT_EQ(s.lastY(), after);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerControllerRiseRule,
                         ::testing::Values(RiseCase{"Walking", false, false, true}, RiseCase{"Jumping", true, false, false},
                                           RiseCase{"Sliding", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerControllerMotion, WithoutMoverOrBodyNothingMoves) {
    ControllerRig rig(ControllerRig::Body::none);
    rig.player.set_position(Vec3(1.0f, 2.0f, 3.0f));
    // Gravity and the movement stages still run on `moveDirection`; the output stage has neither
    // component to hand the result to, so the position stays exactly the same.
    rig.steps(10, forward);
    EXPECT_EQ(rig.player.position(), Vec3(1.0f, 2.0f, 3.0f));
    EXPECT_LT(rig.state().moveDirection().y, 0.0f) << "the velocity is still worked out";
}

TEST(PlayerControllerMotion, RigidBodyGetsTheVelocityInTheAir) {
    ControllerRig rig(ControllerRig::Body::rigid_body);
    rig.player.set_position(Vec3(0.0f, 20.0f, 0.0f));
    rig.steps(10, forward);
    const PlayerControllerAccess s = rig.state();
    // Compared exactly: in free fall the output passes the velocity on without a correction.
    EXPECT_EQ(rig.player.get<platform::Rigidbody>()->velocity(), s.moveDirection());
}

TEST(PlayerControllerMotion, RigidBodyStandingOnASlopeNeitherBouncesNorClimbs) {
    ControllerRig rig(ControllerRig::Body::rigid_body);
    simulate_body(rig);
    add_slope(*rig.world, 20.0f);
    rig.player.set_position(Vec3(0.0f, 0.2f, 0.0f));
    rig.steps(50);
    const PlayerControllerAccess s = rig.state();
    ASSERT_TRUE(rig.controller->grounded.currentlyGrounded);
    const Vec3 rest = rig.player.position();
    float highest = rest.y;
    float lowest = rest.y;
    // Both extremes are kept over the whole time, because a bounce that returns to its starting
    // height would not show in a comparison of first and last position.
    for (int i = 0; i < 100; ++i) {
        rig.step();
        highest = std::max(highest, rig.player.position().y);
        lowest = std::min(lowest, rig.player.position().y);
    }
    EXPECT_LT(highest - rest.y, 0.01f) << "climbed or bounced";
    EXPECT_LT(rest.y - lowest, 0.05f);
    EXPECT_NEAR(rig.player.position().z, rest.z, 0.05f);
    EXPECT_FALSE(s.sliding());
}

// Standing still on walkable ground stays still, with the mover and with the rigid body, on the flat and
// on slopes up to just under the slope limit, facing uphill, downhill, across and in between.
struct StandCase {
    std::string name;
    ControllerRig::Body body;
    float slope;   // degrees, rising toward +z
    float facing;  // yaw in degrees: 0 uphill, 180 downhill
    friend void PrintTo(const StandCase& c, std::ostream* os) { *os << c.name; }
};

class PlayerControllerStandingStill : public ::testing::TestWithParam<StandCase> {};

TEST_P(PlayerControllerStandingStill, StaysPutToTheMillimetreForTenSeconds) {
    const StandCase& c = GetParam();
    ControllerRig rig(c.body);
    // The mover gets the kit character's width; the body has to be simulated, or it would have no
    // contacts to stand on.
    if (c.body == ControllerRig::Body::mover) {
        kit_width(rig);
    } else {
        simulate_body(rig);
    }
    add_slope(*rig.world, c.slope);
    rig.player.set_position(Vec3(0.0f, 0.05f, 0.0f));
    rig.player.set_euler_angles(Vec3(0.0f, c.facing, 0.0f));
    rig.steps(50);  // lands and settles
    const PlayerControllerAccess s = rig.state();
    ASSERT_TRUE(rig.controller->grounded.currentlyGrounded);
    const Vec3 rest = rig.player.position();
    float farthest = 0.0f;
    // 500 steps of 0.02 s are ten seconds. The stick is released anew in each one.
    for (int i = 0; i < 500; ++i) {
        rig.step(released);
        // Keeps the largest distance seen, so a character that creeps away and comes back still
        // fails.
        farthest = std::max(farthest, platform::magnitude(rig.player.position() - rest));
    }
    EXPECT_LT(farthest, 1e-3f) << "moved " << farthest * 1000.0f << " mm, now at z " << rig.player.position().z;
    EXPECT_TRUE(rig.controller->grounded.currentlyGrounded);
    EXPECT_FALSE(s.sliding());
}

// Two bodies, four slopes and six facings give 48 cases. 24 degrees is the steepest, one below the
// slope limit of 25.
std::vector<StandCase> standing_cases() {
    std::vector<StandCase> cases;
    for (const auto body : {ControllerRig::Body::mover, ControllerRig::Body::rigid_body}) {
        for (const float slope : {0.0f, 10.0f, 20.0f, 24.0f}) {
            for (const float facing : {0.0f, 45.0f, 90.0f, 180.0f, 225.0f, 270.0f}) {
                // GoogleTest accepts only letters, digits and underscores in these names and needs
                // them to be unique. The angles are whole numbers, so the casts lose nothing:
                // "MoverSlope20Facing45".
                const std::string name = std::string(body == ControllerRig::Body::mover ? "Mover" : "RigidBody") +
                                         "Slope" + std::to_string(static_cast<int>(slope)) + "Facing" +
                                         std::to_string(static_cast<int>(facing));
                cases.push_back(StandCase{name, body, slope, facing});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerControllerStandingStill, ::testing::ValuesIn(standing_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(PlayerControllerMotion, RigidBodyWalksUpAWalkableSlopeAtItsWalkingSpeed) {
    ControllerRig rig(ControllerRig::Body::rigid_body);
    simulate_body(rig);
    add_slope(*rig.world, 20.0f);
    // The surface at z = -5 is 5 * tan 20 = 1.82 below the origin; the character starts 0.2 above
    // it.
    rig.player.set_position(Vec3(0.0f, 0.2f - 5.0f * tan_deg(20.0f), -5.0f));
    rig.steps(20);
    const PlayerControllerAccess s = rig.state();
    rig.steps(40, forward);  // up to speed, on the slope
    ASSERT_GT(rig.player.position().z, -4.0f);
    int grounded_steps = 0;
    float worst_off_slope = 0.0f;
    float slowest = 1.0f;
    for (int i = 0; i < 30; ++i) {
        const float z = rig.player.position().z;
        const float speed = s.moveSpeed();
        rig.step(forward);
        if (rig.controller->grounded.currentlyGrounded) ++grounded_steps;
        const Vec3 p = rig.player.position();
        // Taken straight from the slope without allowing for the round bottom, which hangs about
        // 0.03 above the surface even in contact; the limit of 0.1 leaves room for that.
        worst_off_slope = std::max(worst_off_slope, std::fabs(p.y - p.z * tan_deg(20.0f)));
        // Share of the expected horizontal distance covered in this step. The smallest value is
        // kept, so one step that catches on the slope is enough to fail.
        slowest = std::min(slowest, (p.z - z) / (speed * 0.02f));
    }
    EXPECT_EQ(grounded_steps, 30);
    EXPECT_LT(worst_off_slope, 0.1f) << "kept to the slope";
    // Moving along the slope rather than into it, the body keeps its horizontal walking speed but for
    // what the contact's friction takes, as on flat ground (about 0.96 there; pushed into the slope
    // without the climb, the contact turns it into about 0.7).
    EXPECT_GT(slowest, 0.9f);
    EXPECT_FALSE(s.sliding());
}

TEST(PlayerControllerMotion, RiseCorrectionDropsAnUnaskedRiseOfTheBody) {
    for (const bool jumping : {false, true}) {
        ControllerRig rig(ControllerRig::Body::rigid_body);
        simulate_body(rig);
        rig.add_ground();
        rig.steps(10);
        const PlayerControllerAccess s = rig.state();
        ASSERT_TRUE(rig.controller->grounded.currentlyGrounded);
        auto body = rig.player.get<platform::Rigidbody>();
        // An upward speed that the controller did not ask for, as a contact might leave it. It
        // differs from the 2 in `moveDirection`, so the result shows which of the two was used.
        body->set_velocity(Vec3(0.0f, 3.0f, 0.0f));
        // Six steps without a contact, while the grounded flag is still set from the steps before.
        s.noCollisionTimer() = 6.0f;
        s.sliding() = false;
        s.jumpPerformed() = jumping;
        s.moveDirection() = Vec3(1.0f, 2.0f, 0.0f);
        s.output();
        // Walking, the vertical speed is dropped to 0; during a jump the 2 from `moveDirection`
        // goes through. The sideways speed of 1 is passed on in both runs.
        EXPECT_EQ(body->velocity().y, jumping ? 2.0f : 0.0f) << (jumping ? "jumping" : "walking");
        EXPECT_EQ(body->velocity().x, 1.0f);
    }
}

// -------------------------------------------------------------------------------------------- memory

TEST(PlayerControllerMotion, SlidingJumpingAndStandingInAGrooveAllocateNothing) {
    ControllerRig rig;
    kit_width(rig);
    // Height of the ramp's lower end at z = -6, about -5.03. The flat ground and the groove are
    // placed at this height, so the slide runs out onto the plane.
    const float foot = -6.0f * tan_deg(40.0f);
    add_slope(*rig.world, 40.0f);
    rig.add_ground(foot);
    add_mesh(*rig.world, "Groove", MeshShape::groove, Vec3(6, 1, 2), 50.0f, Vec3(15.0f, foot, 0.0f));
    // Trace records that are kept would need memory of their own and would be counted against the
    // controller.
    rig.trace.set_keep(false);
    rig.player.set_position(Vec3(0.0f, 1.0f * tan_deg(40.0f) + 0.2f, 1.0f));
    // The first steps run before the counter exists, so whatever start-up allocates is not
    // counted.
    rig.steps(5);
    testing_support::AllocationCounter allocations;
    bool press = false;
    const auto feed = [&](platform::Input& in) {
        // Changes in every step, so the button goes down anew every second step and the jump code
        // runs again and again.
        press = !press;
        stick(in, 0.0f, -1.0f);
        in.set_button("Jump", press);
    };
    // Down the slope and on over the flat, jumping now and then.
    rig.steps(150, feed);
    // The slide speed rests at 1 and grows during a slide, so a value above 1 shows that the slide
    // path was covered. It is noted here, before the second part moves the character elsewhere.
    const bool slid = rig.state().slideSpeed() > 1.0f;
    // Then in the groove, where the valley test decides.
    rig.player.set_position(Vec3(15.0f, foot + 0.5f, 0.0f));
    rig.steps(100, feed);
    EXPECT_EQ(allocations.count(), 0);
    EXPECT_TRUE(slid);
    EXPECT_TRUE(rig.state().inBetweenSlidableSurfaces()) << "it stood in the groove";
}

}  // namespace
