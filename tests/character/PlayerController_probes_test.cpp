// The movement controller's ground and slope probes, stage by stage: the debug lines and the ground
// test with the ground probe pattern, the near-ground ray, the slope under the feet with its ring and
// fallbacks, the wall test, the slope angle refresh and the uphill test.

#include "common/controller_rig.h"
#include "common/physics_world.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using platform::CastRecord;
using platform::MeshShape;
using platform::RaycastHit;
using platform::Vec3;
using testing_support::add_box;
using testing_support::add_mesh;
using testing_support::ControllerRig;

namespace {

// A mover character whose feet (the bottom of its collider) are at `feet`, facing `yaw`, with the
// per-frame copies and the foot point made as the per-frame work makes them. Nothing steps afterwards:
// each test runs the stages it is about.
struct Probe {
    ControllerRig rig;
    // Must stay declared after rig: members are initialised in declaration order, and state()
    // needs a constructed rig. The accessors return references, so a test both seeds and reads the
    // controller's state through them.
    PlayerControllerAccess s = rig.state();

    explicit Probe(Vec3 feet = Vec3(0.0f), float yaw = 0.0f) {
        rig.step();  // starts the controller
        place(feet, yaw);
    }
    // The refresh comes last because the foot point is made from the position and yaw set just
    // before. With the feet at height 0 the foot point, pos(), lies at 0.1, and the heights chosen
    // in the tests below count on that offset.
    void place(Vec3 feet, float yaw = 0.0f) {
        rig.player.set_position(feet);
        rig.player.set_euler_angles(Vec3(0.0f, yaw, 0.0f));
        s.refresh_probe_sizes();
    }
    // Runs the stage at once with the physics world writing its casts into a local vector. The
    // recorder has to be detached before returning, or the world would keep a pointer to a vector
    // that has left this scope.
    std::vector<CastRecord> record(const std::function<void()>& stage) {
        std::vector<CastRecord> casts;
        rig.physics->record_casts(&casts);
        stage();
        rig.physics->record_casts(nullptr);
        return casts;
    }
    platform::World& world() { return *rig.world; }
};

// Rise per unit of run. A ramp mesh starts at the height of its position and climbs along +z, so
// one 8 long at 15 degrees is 4 x 0.268 = 1.07 higher at its middle. Lowering it by that amount
// puts the surface at height 0 under the origin.
float slope(float degrees) { return std::tan(degrees * platform::k_deg_to_rad); }

// ------------------------------------------------------------------------------ ground probe pattern

// Offsets of the pattern as (right, forward) multiples of the radius r.
constexpr std::array<std::array<float, 2>, 17> k_pattern = {{
    {0, 0},          {0, -0.5f},      {0, 0.5f},       {-0.5f, 0},     {0.5f, 0},      {-0.5f, -0.5f},
    {0.5f, 0.5f},    {0.5f, -0.5f},   {-0.5f, 0.5f},   {0, -1},        {0, 1},         {-1, 0},
    {1, 0},          {-0.75f, -0.75f}, {0.75f, 0.75f}, {0.75f, -0.75f}, {-0.75f, 0.75f},
}};

// An off-origin position and a yaw of 30 degrees make a pattern laid along the world axes, or
// around the origin, fail here.
TEST(PlayerControllerProbes, GroundTestCastsThePatternInOrderUntilAHit) {
    Probe p(Vec3(1.0f, 3.0f, 2.0f), 30.0f);  // nothing below: all 17 lines are cast
    const std::vector<CastRecord> casts = p.record([&] { p.s.ground_test(); });
    // Fatal on purpose: the loop indexes the 17-entry pattern by cast number, so a further cast
    // would read past its end.
    ASSERT_EQ(casts.size(), 17u);
    const Vec3 F = p.rig.player.forward();
    const Vec3 R = p.rig.player.right();
    // The unit of the pattern, 0.1925. A factor of 0.5 therefore puts a probe 0.09625 from the
    // foot point.
    const float r = 0.2f - 0.0075f;
    for (size_t k = 0; k < casts.size(); ++k) {
        // Each line is upright and 0.4 long, centred on the height of the foot point. With the
        // feet at 3 the foot point is at 3.1, so the lines run from 3.3 down to 2.9.
        const Vec3 at = p.s.pos() + R * (k_pattern[k][0] * r) + F * (k_pattern[k][1] * r);
        EXPECT_TRUE(casts[k].line) << k + 1;
        EXPECT_NEAR(glm::distance(casts[k].from, at + Vec3(0, 0.2f, 0)), 0.0f, 1e-5f) << "probe " << k + 1;
        EXPECT_NEAR(glm::distance(casts[k].to, at - Vec3(0, 0.2f, 0)), 0.0f, 1e-5f) << "probe " << k + 1;
        EXPECT_TRUE(casts[k].with_hit);
    }
    EXPECT_FALSE(p.rig.controller->grounded.currentlyGrounded);
}

TEST(PlayerControllerProbes, DebugLinesDrawThePatternInYellowWhenAskedFor) {
    Probe p(Vec3(0.0f, 3.0f, 0.0f), 45.0f);
    // With nothing below, the ground test casts the full pattern, which gives the reference that
    // the drawn lines are compared with.
    const std::vector<CastRecord> casts = p.record([&] { p.s.ground_test(); });
    p.rig.log.clear_debug_lines();
    p.s.debug_lines();
    EXPECT_TRUE(p.rig.log.debug_lines().empty()) << "off by default";

    p.rig.controller->grounded.showGroundDetectionRays = true;
    p.s.debug_lines();
    const auto lines = p.rig.log.debug_lines();
    ASSERT_EQ(lines.size(), 17u);
    for (size_t k = 0; k < lines.size(); ++k) {
        // Compared exactly, without a tolerance: the drawing has to compute its end points just as
        // the ground test does, or rounding alone would fail this.
        EXPECT_EQ(lines[k].from, casts[k].from) << k + 1;
        EXPECT_EQ(lines[k].to, casts[k].to) << k + 1;
        EXPECT_EQ(lines[k].color, (platform::Color{1.0f, 1.0f, 0.0f, 1.0f}));
    }
}

class PlayerControllerLevelGround : public ::testing::TestWithParam<bool> {};

// The parameter is the near-ray result left over from the step before. The ground test reads it
// but does not cast that ray itself, as the single recorded cast shows.
TEST_P(PlayerControllerLevelGround, FirstProbeHitsAndTheNearRayOfThePreviousStepDecidesTheSlideAngle) {
    const bool ang_hit_before = GetParam();
    Probe p;
    testing_support::add_ground(p.world());
    p.s.angHit() = ang_hit_before;
    // Both angles start at 33, a value that level ground cannot give, so an angle left alone can
    // be told from one measured as 0.
    p.s.raycastSlopeAngle() = 33.0f;
    p.s.groundedAngle() = 33.0f;
    const std::vector<CastRecord> casts = p.record([&] { p.s.ground_test(); });
    EXPECT_EQ(casts.size(), 1u) << "the first probe, under the foot point, hits";
    EXPECT_TRUE(p.rig.controller->grounded.currentlyGrounded);
    EXPECT_EQ(p.s.groundedAngle(), 0.0f);
    // After a near-ray hit the ground test leaves this angle as it was; after a miss it writes the
    // angle of its own hit. The grounded angle above is written in both cases.
    EXPECT_EQ(p.s.raycastSlopeAngle(), ang_hit_before ? 33.0f : 0.0f);
}

INSTANTIATE_TEST_SUITE_P(NearRayBefore, PlayerControllerLevelGround, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Hit" : "Missed"); });

TEST(PlayerControllerProbes, OnALedgeTheForwardHalfOfThePatternFindsTheGround) {
    Probe p;
    // Ground only from just ahead of the foot point on.
    add_box(p.world(), "Ledge", Vec3(0.0f, -0.5f, 2.55f), Vec3(4.0f, 1.0f, 5.0f));
    // The box spans 5 around z = 2.55, so it starts at z = 0.05. Probe 1 at 0 and probe 2 at
    // -0.09625 pass behind its edge, and probe 3 at +0.09625 lands on it.
    const std::vector<CastRecord> casts = p.record([&] { p.s.ground_test(); });
    EXPECT_TRUE(p.rig.controller->grounded.currentlyGrounded);
    ASSERT_EQ(casts.size(), 3u) << "probes 1 and 2 miss, probe 3 (ahead, half the radius) hits";
    EXPECT_NEAR(p.s.hit().point.z, (0.2f - 0.0075f) / 2.0f, 1e-5f);
}

TEST(PlayerControllerProbes, GroundJustOutOfReachIsNotGroundedButNear) {
    Probe p;
    // The foot point is at 0.1 and the lines end 0.2 below it, at -0.1, so ground at -0.15 is
    // missed by 0.05. The near ray reaches further and finds it.
    testing_support::add_ground(p.world(), -0.15f);
    p.s.raycastSlopeAngle() = 12.0f;
    p.s.groundedAngle() = 12.0f;
    const std::vector<CastRecord> casts = p.record([&] { p.s.ground_test(); });
    EXPECT_EQ(casts.size(), 17u);
    EXPECT_FALSE(p.rig.controller->grounded.currentlyGrounded);
    // A ground test that misses does not reset the angles: both keep the value from before.
    EXPECT_EQ(p.s.groundedAngle(), 12.0f);
    EXPECT_EQ(p.s.raycastSlopeAngle(), 12.0f);
    // Returns the angle of what it hit, and also sets angHit and replaces the stored hit.
    const float near_angle = p.s.near_ground_ray();
    EXPECT_TRUE(p.s.angHit());
    EXPECT_EQ(near_angle, 0.0f);
    EXPECT_NEAR(p.s.hit().point.y, -0.15f, 1e-5f);
}

TEST(PlayerControllerProbes, NearRayMissLeavesAnEmptyHitAndNoAngle) {
    Probe p(Vec3(0.0f, 5.0f, 0.0f));
    testing_support::add_ground(p.world());
    // A stale point, to show that a miss clears the stored hit and does not leave the last one in
    // place.
    p.s.hit().point = Vec3(7.0f);
    // A miss returns 0, the same as level ground, so callers need angHit to tell the two apart.
    EXPECT_EQ(p.s.near_ground_ray(), 0.0f);
    EXPECT_FALSE(p.s.angHit());
    EXPECT_EQ(p.s.hit().point, Vec3(0.0f));
    EXPECT_EQ(p.s.hit().normal, Vec3(0.0f));
}

// ---------------------------------------------------------------------------- slope under the feet

TEST(PlayerControllerProbes, RingFindsASteeperSlopeATenthAheadThatWalkingReplacesWithTheCentre) {
    // A new Probe for each pass keeps the angle and flags of the first pass from reaching the
    // second.
    for (const bool sliding : {false, true}) {
        Probe p;
        testing_support::add_ground(p.world());
        // A 30 degree slope that begins halfway to the ring's first ray.
        add_mesh(p.world(), "Slope", MeshShape::ramp, Vec3(4.0f, 1.0f, 2.0f), 30.0f, Vec3(0.0f, 0.0f, 1.05f));
        // The ramp is 2 deep around z = 1.05 and so starts at 0.05. The centre ray at 0 meets the
        // flat ground, while the ring's ray at 0.1 meets the 30 degree surface.
        p.s.slope_under_feet(0.0f);
        EXPECT_TRUE(p.s.slidePossible());
        EXPECT_NEAR(p.s.raycastSlopeAngle(), 30.0f, 1e-3f) << "the ring's ray ahead";
        EXPECT_EQ(p.s.hit().normal, Vec3(0, 1, 0)) << "the stored hit keeps the centre ray";

        // Set by hand because no ground test ran in this probe, and the next stage is to see a
        // grounded character.
        p.rig.controller->grounded.currentlyGrounded = true;
        p.s.sliding() = sliding;
        p.s.slope_angle_and_valley();
        // While sliding, the steeper angle from the ring survives. While walking, the angle under
        // the centre replaces it, so a slope that only starts ahead does not count yet.
        EXPECT_NEAR(p.s.raycastSlopeAngle(), sliding ? 30.0f : 0.0f, 1e-3f) << (sliding ? "sliding" : "walking");
    }
}

TEST(PlayerControllerProbes, RingWithNothingSteeperKeepsTheCentreAngle) {
    Probe p;
    add_mesh(p.world(), "Slope", MeshShape::ramp, Vec3(8.0f, 1.0f, 8.0f), 15.0f, Vec3(0.0f, -4.0f * slope(15.0f), 0.0f));
    // All the rays land on one plane, so none is steeper than the centre and the ring runs to its
    // end: 1 + 8 casts.
    const std::vector<CastRecord> casts = p.record([&] { p.s.slope_under_feet(0.0f); });
    EXPECT_EQ(casts.size(), 9u) << "the centre ray and the whole ring";
    EXPECT_NEAR(p.s.raycastSlopeAngle(), 15.0f, 1e-3f);
}

struct FallbackCase {
    const char* name;
    float collision_slope_angle;
    bool contact_over_ground;  // the contact point lies over the 40 degree slope, or over nothing
    // Set directly, together with near_angle below, in place of running the near ray. A false here
    // goes with an angle of 0, as a real miss would give.
    bool ang_hit;
    float near_angle;
    float ground_drop;  // how far the flat ground lies below the foot point
    bool slide_possible;
    float raycast_slope_angle;  // 7 is the value from before the stage
};

class PlayerControllerContactFallbacks : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(PlayerControllerContactFallbacks, CentreRayMissing) {
    const FallbackCase& k = GetParam();
    Probe p;
    // Flat ground out of the centre ray's reach, and a 40 degree slope off to the side for contacts.
    testing_support::add_ground(p.world(), 0.1f - k.ground_drop);
    // Its low edge is at height 0 and its half depth is 1, so the surface at its middle is at
    // tan(40), about 0.84. The contact point below is placed exactly there.
    add_mesh(p.world(), "Steep", MeshShape::ramp, Vec3(2.0f, 1.0f, 2.0f), 40.0f, Vec3(6.0f, 0.0f, 0.0f));
    p.s.contactPoint() = k.contact_over_ground ? Vec3(6.0f, std::tan(40.0f * platform::k_deg_to_rad), 0.0f)
                                               : Vec3(30.0f, 0.0f, 30.0f);
    p.s.collisionSlopeAngle() = k.collision_slope_angle;
    p.s.angHit() = k.ang_hit;
    p.s.slidePossible() = false;
    // None of the surfaces here measures 7 degrees, so a 7 afterwards means that the stage allowed
    // or refused the slide without writing an angle.
    p.s.raycastSlopeAngle() = 7.0f;
    p.s.slope_under_feet(k.near_angle);
    EXPECT_EQ(p.s.slidePossible(), k.slide_possible);
    EXPECT_NEAR(p.s.raycastSlopeAngle(), k.raycast_slope_angle, 1e-3f);
}

// The flag and the angle are decided separately. SteepContactNothingNear allows a slide but leaves
// 7. SteepContactOverNothing has a 40 degree contact whose probe finds no surface, so the ray
// below takes over and reads 0 from the flat ground 0.5 down. A contact of 90 counts as a wall and
// not as a slope.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerControllerContactFallbacks,
    ::testing::Values(
        // A steep contact: the contact probe's angle only with a near-ground hit steeper than the limit.
        FallbackCase{"SteepContactNearSteep", 40, true, true, 40, 0.5f, true, 40},
        FallbackCase{"SteepContactNearWalkable", 40, true, true, 10, 0.5f, false, 7},
        FallbackCase{"SteepContactNothingNear", 40, true, false, 0, 0.5f, true, 7},
        // No qualifying contact: the ray within 1 below the foot point.
        FallbackCase{"WalkableContact", 10, true, true, 0, 0.5f, true, 0},
        FallbackCase{"WalkableContactNothingNear", 10, true, false, 0, 0.5f, true, 7},
        FallbackCase{"VerticalContact", 90, true, true, 0, 0.5f, true, 0},
        FallbackCase{"SteepContactOverNothing", 40, false, true, 40, 0.5f, true, 0},
        FallbackCase{"NothingWithinOne", 10, true, true, 0, 1.5f, false, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the near ray, which returns 0 on a miss, this stage gives a walking character 90, so
// missing ground does not read as level.
TEST(PlayerControllerProbes, SlopeAngleFromAMissedCastIs90) {
    Probe p(Vec3(0.0f, 5.0f, 0.0f));  // nothing within 1 below: every cast of stage 10 misses
    p.s.slope_under_feet(0.0f);
    ASSERT_FALSE(p.s.slidePossible());
    p.rig.controller->grounded.currentlyGrounded = true;
    p.s.sliding() = false;
    p.s.slope_angle_and_valley();
    EXPECT_FLOAT_EQ(p.s.raycastSlopeAngle(), 90.0f);
}

// ---------------------------------------------------------------------------------------- wall test

struct WallCase {
    const char* name;
    bool vertical;  // a vertical wall instead of a 60 degree slope ahead
    bool in_air_from_jump;
    // Steps since the last contact: a contact sets it to 0 and each step adds 1, so 1 means the
    // step right after a contact.
    float no_collision_timer;
    bool grounded;
    bool jump_performed;
    bool stopped_on_wall;
    float raycast_slope_angle;  // 7 is the value from before the stage
};

class PlayerControllerWallTest : public ::testing::TestWithParam<WallCase> {};

TEST_P(PlayerControllerWallTest, StoppedOnASteepWallInTheAirAfterAJump) {
    const WallCase& k = GetParam();
    Probe p;
    if (k.vertical) {
        // The near face is at z = 0.3. The ray down and ahead from the foot point at 0.1 meets it
        // at height -0.2, well inside the wall's span of -2 to 2.
        add_box(p.world(), "Wall", Vec3(0.0f, 0.0f, 0.8f), Vec3(4.0f, 4.0f, 1.0f));
    } else {
        // Its surface crosses the ray down and ahead about half a unit out.
        add_mesh(p.world(), "Wall", MeshShape::ramp, Vec3(4.0f, 1.0f, 2.0f), 60.0f, Vec3(0.0f, -0.5f, 1.5f));
    }
    p.s.inMidAirFromJump() = k.in_air_from_jump;
    p.s.noCollisionTimer() = k.no_collision_timer;
    p.rig.controller->grounded.currentlyGrounded = k.grounded;
    p.s.jumpPerformed() = k.jump_performed;
    // Starts as true, so the cases that expect false prove that the stage clears the flag, even
    // when it casts nothing.
    p.s.stoppedOnWall() = true;
    p.s.raycastSlopeAngle() = 7.0f;
    p.s.wall_test();
    EXPECT_EQ(p.s.stoppedOnWall(), k.stopped_on_wall);
    EXPECT_NEAR(p.s.raycastSlopeAngle(), k.raycast_slope_angle, 1e-3f);
}

// The first three cases measure the wall, and only the first also stops on it: this takes a jump
// and an angle below 90. In the last three a condition fails before any measurement, so the angle
// stays 7 while the flag is still cleared.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerControllerWallTest,
    ::testing::Values(WallCase{"SteepWallAfterAJump", false, true, 1, false, false, true, 60},
                      WallCase{"SteepWallNotFromAJump", false, false, 1, false, false, false, 60},
                      WallCase{"VerticalWall", true, true, 1, false, false, false, 90},
                      WallCase{"TwoStepsAfterTheContact", false, true, 2, false, false, false, 7},
                      WallCase{"Grounded", false, true, 1, true, false, false, 7},
                      WallCase{"InTheStepOfAJump", false, true, 1, false, true, false, 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerControllerProbes, WallTestTriesAheadBehindRightLeft) {
    Probe p(Vec3(0.0f, 0.0f, 0.0f), 90.0f);  // facing +x
    // Opens the stage's gate, which needs the step right after a contact. The world is empty, so
    // each direction misses and the next is tried.
    p.s.noCollisionTimer() = 1.0f;
    const std::vector<CastRecord> casts = p.record([&] { p.s.wall_test(); });
    ASSERT_EQ(casts.size(), 4u);
    const Vec3 down(0, -1, 0);
    const Vec3 F = p.rig.player.forward();
    const Vec3 R = p.rig.player.right();
    // The directions are plain sums of two unit vectors, so their length is the square root of 2
    // and they point 45 degrees down.
    const std::array<Vec3, 4> expected = {down + F, down - F, down + R, down - R};
    for (size_t i = 0; i < casts.size(); ++i) {
        EXPECT_EQ(casts[i].from, p.s.pos());
        EXPECT_EQ(casts[i].direction, expected[i]) << i;
        EXPECT_EQ(casts[i].distance, 1.0f);
    }
}

// -------------------------------------------------------------------------------------- uphill test

struct UphillCase {
    const char* name;
    bool behind;        // ground under the point half a unit behind
    bool ahead;         // ground under the point half a unit ahead
    float ahead_height;  // of the ground ahead; the ground behind is at 0
    bool uphill;
};

class PlayerControllerUphill : public ::testing::TestWithParam<UphillCase> {};

TEST_P(PlayerControllerUphill, GroundAheadNotLowerThanBehind) {
    const UphillCase& k = GetParam();
    Probe p;
    // Each box is 1 deep around a centre 1 away, so its near edge lies exactly at the tested point
    // half a unit out. Moving a box further out would turn the hit into a miss.
    if (k.behind) add_box(p.world(), "Behind", Vec3(0.0f, -0.5f, -1.0f), Vec3(2.0f, 1.0f, 1.0f));
    if (k.ahead) add_box(p.world(), "Ahead", Vec3(0.0f, k.ahead_height - 0.5f, 1.0f), Vec3(2.0f, 1.0f, 1.0f));
    // Starts as the opposite of the expected result, so a stage that wrote nothing would fail.
    p.s.uphill() = !k.uphill;
    p.s.hit().point = Vec3(7.0f);
    p.s.uphill_test();
    EXPECT_EQ(p.s.uphill(), k.uphill);
    EXPECT_EQ(p.s.hit().point, Vec3(7.0f)) << "the stored hit is not used";
}

// Equal heights count as uphill. Ground ahead is required, while missing ground behind does not
// matter: NothingBehind is uphill and NothingAhead is not.
INSTANTIATE_TEST_SUITE_P(Cases, PlayerControllerUphill,
                         ::testing::Values(UphillCase{"Level", true, true, 0.0f, true},
                                           UphillCase{"Higher", true, true, 0.3f, true},
                                           UphillCase{"Lower", true, true, -0.3f, false},
                                           UphillCase{"NothingAhead", true, false, 0.0f, false},
                                           UphillCase{"NothingBehind", false, true, 0.0f, true},
                                           UphillCase{"Nothing", false, false, 0.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerControllerProbes, UphillCastsAheadAgainWhenBehindMisses) {
    Probe p;
    add_box(p.world(), "Ahead", Vec3(0.0f, -0.5f, 1.0f), Vec3(2.0f, 1.0f, 1.0f));
    const std::vector<CastRecord> casts = p.record([&] { p.s.uphill_test(); });
    // The order is ahead, behind, ahead again. The third cast comes only from the miss behind and
    // repeats the first, so the result then rests on the ground ahead alone.
    ASSERT_EQ(casts.size(), 3u);
    const Vec3 ahead = p.s.pos() + Vec3(0, 0, 0.5f) + Vec3(0, 1, 0);
    EXPECT_NEAR(glm::distance(casts[0].from, ahead), 0.0f, 1e-6f);
    EXPECT_NEAR(glm::distance(casts[1].from, p.s.pos() + Vec3(0, 0, -0.5f) + Vec3(0, 1, 0)), 0.0f, 1e-6f);
    EXPECT_EQ(casts[2].from, casts[0].from);
    for (const CastRecord& c : casts) EXPECT_EQ(c.distance, 5.0f);
}

TEST(PlayerControllerProbes, ProbesTestOnlyTheCollisionLayers) {
    Probe p;
    platform::ObjectRef ground = testing_support::add_ground(p.world());
    ground.set_layer(4);
    // The mask holds one bit per layer. This one has every bit except that of layer 4, where the
    // ground is; the later one has that bit alone. No refresh comes between them, so the ground
    // test reads the mask from the controller each time.
    p.rig.controller->collisionLayers = ~(1u << 4);
    p.s.ground_test();
    EXPECT_FALSE(p.rig.controller->grounded.currentlyGrounded);
    p.rig.controller->collisionLayers = 1u << 4;
    p.s.ground_test();
    EXPECT_TRUE(p.rig.controller->grounded.currentlyGrounded);
}

// Runs whole steps in place of single stages, to show that the stages agree when they follow one
// another.
TEST(PlayerControllerProbes, StepOnAWalkableSlopeMeasuresItsAngle) {
    ControllerRig rig;
    rig.player.get<platform::CharacterController>()->radius = 0.4f;
    add_mesh(*rig.world, "Slope", MeshShape::ramp, Vec3(8.0f, 1.0f, 8.0f), 15.0f, Vec3(0.0f, -4.0f * slope(15.0f), 0.0f));
    // The surface under the origin is at height 0, so the character starts 0.2 above it and has
    // the 20 steps to come down and settle.
    rig.player.set_position(Vec3(0.0f, 0.2f, 0.0f));
    rig.steps(20);
    const PlayerControllerAccess s = rig.state();
    EXPECT_TRUE(rig.controller->grounded.currentlyGrounded);
    EXPECT_NEAR(s.groundedAngle(), 15.0f, 1e-3f);
    EXPECT_NEAR(s.raycastSlopeAngle(), 15.0f, 1e-3f);
    // True on a walkable slope as well: it says that there is a surface to measure, and sliding
    // tells whether the character really slides.
    EXPECT_TRUE(s.slidePossible());
    EXPECT_FALSE(s.sliding());
    EXPECT_TRUE(s.uphill()) << "facing up the slope";
}

}  // namespace
