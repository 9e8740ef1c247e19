// The movement controller's contact reports (the mover's hits inside its move, the rigid body's contact
// points after the physics update) and the valley test with its 17 probe pairs.

#include "common/controller_rig.h"
#include "common/physics_world.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using platform::CastRecord;
using platform::Vec3;
using testing_support::ControllerRig;

namespace {

// A unit normal tilted from straight up toward -z by `degrees`.
Vec3 tilted(float degrees) {
    const float a = degrees * platform::k_deg_to_rad;
    return Vec3(0.0f, std::cos(a), -std::sin(a));
}

platform::ControllerHit mover_hit(Vec3 point, Vec3 normal) {
    platform::ControllerHit h;
    h.point = point;
    h.normal = normal;
    return h;
}

// ------------------------------------------------------------------------------------- one contact

struct SlideCase {
    const char* name;
    Vec3 normal;
    float limit_step;  // the slope limit: the normal's angle, one float step above it (+1) or below (-1)
    float raycast_slope_angle;
    bool zero;      // the slide direction is the zero vector
    bool reshaped;  // (x, 1 - y, z) rather than the normal itself
};

class PlayerControllerContactSlide : public ::testing::TestWithParam<SlideCase> {};

TEST_P(PlayerControllerContactSlide, SlideDirectionFollowsTheLimitAndTheGroundAngle) {
    const SlideCase& k = GetParam();
    ControllerRig rig;
    const PlayerControllerAccess s = rig.state();
    const float a = platform::angle(platform::k_vec3_up, k.normal);
    rig.controller->slopeLimit = k.limit_step > 0.0f   ? std::nextafter(a, 1000.0f)
                                 : k.limit_step < 0.0f ? std::nextafter(a, -1000.0f)
                                                       : a;
    s.raycastSlopeAngle() = k.raycast_slope_angle;
    s.noCollisionTimer() = 7.0f;
    s.slidingVector() = Vec3(9.0f);
    rig.controller->on_controller_collider_hit(mover_hit(Vec3(1, 2, 3), k.normal));

    EXPECT_EQ(s.contactPoint(), Vec3(1, 2, 3));
    EXPECT_EQ(s.collisionSlopeAngle(), a);
    EXPECT_EQ(s.noCollisionTimer(), 0.0f);
    const Vec3 n = k.normal;
    const Vec3 expected = k.zero ? Vec3(0.0f) : k.reshaped ? Vec3(n.x, 1.0f - n.y, n.z) : n;
    EXPECT_EQ(s.slidingVector(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerControllerContactSlide,
    ::testing::Values(SlideCase{"AtTheLimit", tilted(40), 0, 30, false, false},
                      SlideCase{"JustBelowTheLimit", tilted(40), +1, 30, true, false},
                      SlideCase{"AboveTheLimit", tilted(40), -1, 30, false, false},
                      SlideCase{"GroundAngle45", tilted(40), 0, 45, false, false},
                      SlideCase{"GroundAngleAbove45", tilted(40), 0, 45.001f, false, true},
                      SlideCase{"SteepWallOnSteepGround", tilted(70), 0, 60, false, true},
                      SlideCase{"HorizontalNormal", Vec3(1, 0, 0), 0, 30, true, false},
                      SlideCase{"HorizontalNormalOnSteepGround", Vec3(1, 0, 0), 0, 60, false, true},
                      SlideCase{"Ceiling", Vec3(0, -1, 0), 0, 30, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerControllerContacts, RigidBodyReportKeepsTheLastPointOfTheList) {
    ControllerRig rig(ControllerRig::Body::rigid_body);
    const PlayerControllerAccess s = rig.state();
    rig.controller->slopeLimit = 25.0f;
    const std::array<platform::ContactPoint, 3> steep_last = {
        platform::ContactPoint{Vec3(1, 0, 0), Vec3(0, 1, 0), 0.0f},
        platform::ContactPoint{Vec3(2, 0, 0), tilted(10), 0.0f},
        platform::ContactPoint{Vec3(3, 0, 0), tilted(50), 0.0f},
    };
    platform::CollisionContact contact;
    contact.points = steep_last;
    s.noCollisionTimer() = 4.0f;
    rig.controller->on_collision_stay(contact);
    EXPECT_EQ(s.contactPoint(), Vec3(3, 0, 0));
    EXPECT_NEAR(s.collisionSlopeAngle(), 50.0f, 1e-4f);
    EXPECT_EQ(s.slidingVector(), tilted(50));
    EXPECT_EQ(s.noCollisionTimer(), 0.0f);

    // The same points with a walkable one last: no slide direction remains.
    const std::array<platform::ContactPoint, 2> flat_last = {steep_last[2], steep_last[0]};
    contact.points = flat_last;
    rig.controller->on_collision_stay(contact);
    EXPECT_EQ(s.contactPoint(), Vec3(1, 0, 0));
    EXPECT_EQ(s.collisionSlopeAngle(), 0.0f);
    EXPECT_EQ(s.slidingVector(), Vec3(0.0f));
}

TEST(PlayerControllerContacts, MoverReportsItsHitsInsideTheOutputStage) {
    ControllerRig rig;
    rig.add_ground();
    rig.steps(3);
    const PlayerControllerAccess s = rig.state();
    // The step count was raised by stage 1 and the mover's hit on the ground reset it in stage 20.
    EXPECT_EQ(s.noCollisionTimer(), 0.0f);
    EXPECT_EQ(s.collisionSlopeAngle(), 0.0f);
    EXPECT_NEAR(s.contactPoint().y, 0.0f, 1e-4f);
}

TEST(PlayerControllerContacts, RigidBodyContactsArriveAfterThePhysicsUpdate) {
    ControllerRig rig(ControllerRig::Body::rigid_body);
    auto body = rig.player.get<platform::Rigidbody>();
    body->is_kinematic = false;  // simulated, so that it touches the ground
    rig.add_ground();
    rig.steps(5);
    const PlayerControllerAccess s = rig.state();
    EXPECT_EQ(s.noCollisionTimer(), 0.0f);
    EXPECT_NEAR(s.collisionSlopeAngle(), 0.0f, 1e-3f);
    EXPECT_NEAR(s.contactPoint().y, 0.0f, 0.02f);
}

// ----------------------------------------------------------------------------------- the valley test

// A character settled into the bottom of a V-groove between two 50 degree slopes (2 across), running
// along world x or, with `along_z`, along world z; or, with `one_side_walkable`, a V along x whose +z
// side is only 20 degrees steep.
struct Groove {
    ControllerRig rig;
    explicit Groove(bool along_z, bool one_side_walkable = false) {
        if (one_side_walkable) {
            // A V along x: 50 degrees on the -z side, 20 degrees on the +z side.
            platform::ObjectRef v = rig.world->create_object("V");
            auto mesh = v.add<platform::MeshCollider>();
            mesh->shape = platform::MeshShape::triangles;
            const float steep = std::tan(50.0f * platform::k_deg_to_rad);
            const float gentle = std::tan(20.0f * platform::k_deg_to_rad);
            mesh->vertices = {Vec3(-3, 0, 0),  Vec3(3, 0, 0),  Vec3(-3, steep, -1),      Vec3(3, steep, -1),
                              Vec3(-3, 3 * gentle, 3), Vec3(3, 3 * gentle, 3)};
            mesh->triangles = {0, 2, 3, 0, 3, 1, 0, 1, 5, 0, 5, 4};
        } else {
            testing_support::add_mesh(*rig.world, "Groove", platform::MeshShape::groove, Vec3(6, 1, 2), 50.0f,
                                      Vec3(0.0f), Vec3(0.0f, along_z ? 90.0f : 0.0f, 0.0f));
        }
        // The kit character's mover is 0.4 wide: with the default 0.5 it sits too high in a V this
        // narrow for the short valley probes to reach the slopes beside its centre line.
        rig.player.get<platform::CharacterController>()->radius = 0.4f;
        if (one_side_walkable) {
            // The mover would come to rest on the walkable side; held just above the bottom line instead,
            // where the probes close to the centre reach both sides.
            rig.step();
            rig.player.set_position(Vec3(0.0f, 0.18f, 0.0f));
            return;
        }
        rig.player.set_position(Vec3(0.0f, 0.6f, 0.0f));
        rig.steps(30);
    }
    // Turns the character to `yaw` and runs the valley test on its own.
    void test_facing(float yaw) {
        rig.player.set_euler_angles(Vec3(0.0f, yaw, 0.0f));
        rig.state().refresh_probe_sizes();
        rig.controller->CheckIfInBetweenSlopes();
    }
};

class PlayerControllerValleyAlongX : public ::testing::TestWithParam<float> {};

TEST_P(PlayerControllerValleyAlongX, FacingSlopesMakeAValleyWhicheverWayTheCharacterFaces) {
    Groove g(false);
    const PlayerControllerAccess s = g.rig.state();
    ASSERT_LT(std::fabs(g.rig.player.position().z), 0.05f) << "settled in the middle";
    s.inBetweenSlidableSurfaces() = false;
    s.uphill() = true;
    g.test_facing(GetParam());
    EXPECT_TRUE(s.inBetweenSlidableSurfaces());
    EXPECT_FALSE(s.uphill());
    // The stored hit holds the deciding pair's first probe, on one of the two sides.
    EXPECT_NE(s.hit().normal.z, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Yaws, PlayerControllerValleyAlongX, ::testing::Values(0.0f, 30.0f, 45.0f, 90.0f, 180.0f, 270.0f));

class PlayerControllerValleyAlongZ : public ::testing::TestWithParam<float> {};

TEST_P(PlayerControllerValleyAlongZ, NormalsWithoutZNeverFace) {
    Groove g(true);
    const PlayerControllerAccess s = g.rig.state();
    ASSERT_LT(std::fabs(g.rig.player.position().x), 0.1f);
    s.inBetweenSlidableSurfaces() = true;
    s.uphill() = true;
    g.test_facing(GetParam());
    EXPECT_FALSE(s.inBetweenSlidableSurfaces());
    EXPECT_TRUE(s.uphill());

    // In the air after a jump the last answer stands.
    s.inBetweenSlidableSurfaces() = true;
    s.inMidAirFromJump() = true;
    g.test_facing(GetParam());
    EXPECT_TRUE(s.inBetweenSlidableSurfaces());
}

INSTANTIATE_TEST_SUITE_P(Yaws, PlayerControllerValleyAlongZ, ::testing::Values(0.0f, 45.0f, 90.0f));

TEST(PlayerControllerValley, OneWalkableSideIsNoValleyAndLeavesUphill) {
    Groove g(false, true);
    const PlayerControllerAccess s = g.rig.state();
    std::vector<CastRecord> casts;
    g.rig.physics->record_casts(&casts);
    s.inBetweenSlidableSurfaces() = true;
    s.uphill() = true;
    g.test_facing(0.0f);
    g.rig.physics->record_casts(nullptr);
    EXPECT_FALSE(s.inBetweenSlidableSurfaces());
    EXPECT_TRUE(s.uphill());
    EXPECT_LT(casts.size(), 34u) << "a facing pair decided";

    // The same V counts when both sides are steeper than a lower limit.
    g.rig.controller->slopeLimit = 15.0f;
    g.test_facing(0.0f);
    EXPECT_TRUE(s.inBetweenSlidableSurfaces());
    EXPECT_FALSE(s.uphill());
}

TEST(PlayerControllerValley, NoFacingPairClearsTheValleyExceptInTheAirAfterAJump) {
    ControllerRig rig;  // nothing below: every first probe misses
    const PlayerControllerAccess s = rig.state();
    rig.step();
    rig.state().refresh_probe_sizes();
    s.inBetweenSlidableSurfaces() = true;
    s.inMidAirFromJump() = true;
    rig.controller->CheckIfInBetweenSlopes();
    EXPECT_TRUE(s.inBetweenSlidableSurfaces());
    s.inMidAirFromJump() = false;
    rig.controller->CheckIfInBetweenSlopes();
    EXPECT_FALSE(s.inBetweenSlidableSurfaces());
    // The stored hit is pair 17's first probe: a miss.
    EXPECT_EQ(s.hit().normal, Vec3(0.0f));
    EXPECT_FALSE(s.hit().collider);
}

// The probe pairs for a character facing +z (right +x, up +y), as (kind, first offset, second offset)
// with each offset given as (right, forward).
struct PairOffsets {
    bool line;
    float r1, f1, r2, f2;
};
constexpr std::array<PairOffsets, 17> k_pairs = {{
    {false, -0.2f, 0, 0.2f, 0},
    {true, -0.2f, 0, 0.2f, 0},
    {true, -0.04f, 0, 0.04f, 0},
    {false, -0.2f, 0.04f, 0.2f, -0.04f},
    {true, -0.2f, 0.02f, -0.2f, -0.02f},
    {true, -0.2f, 0.04f, 0.2f, -0.04f},
    {true, -0.04f, 0.04f, 0.04f, -0.04f},
    {false, 0.2f, 0.04f, -0.2f, -0.04f},
    {true, 0.2f, 0.02f, 0.2f, -0.02f},
    {true, 0.2f, 0.04f, -0.2f, -0.04f},
    {true, 0.04f, 0.04f, -0.04f, -0.04f},
    {true, 0, 0.1f, 0, -0.1f},
    {true, 0, 0.04f, 0, -0.04f},
    {true, -1.0f / 3.0f, 0.04f, -1.0f / 3.0f, -0.04f},
    {true, -1.0f / 3.0f, 0.02f, -1.0f / 3.0f, -0.02f},
    {true, 1.0f / 3.0f, 0.04f, 1.0f / 3.0f, -0.04f},
    {true, 1.0f / 3.0f, 0.02f, 1.0f / 3.0f, -0.02f},
}};

TEST(PlayerControllerValley, OnFlatGroundEveryPairIsCastInOrder) {
    ControllerRig rig;
    rig.add_ground();
    rig.player.set_position(Vec3(2.0f, 0.0f, -1.0f));
    rig.steps(3);
    const PlayerControllerAccess s = rig.state();
    const Vec3 p = rig.player.position();
    const Vec3 foot = s.pos();
    const float reach = s.maxGroundedDistance2();
    std::vector<CastRecord> casts;
    rig.physics->record_casts(&casts);
    rig.controller->CheckIfInBetweenSlopes();
    rig.physics->record_casts(nullptr);

    // Every probe hits level ground and no pair faces: all 34 probes, pair by pair.
    ASSERT_EQ(casts.size(), 34u);
    for (size_t i = 0; i < k_pairs.size(); ++i) {
        const PairOffsets& k = k_pairs[i];
        for (int second = 0; second < 2; ++second) {
            const CastRecord& c = casts[2 * i + static_cast<size_t>(second)];
            const Vec3 o(second ? k.r2 : k.r1, 0.0f, second ? k.f2 : k.f1);
            const std::string where = "pair " + std::to_string(i + 1) + (second ? " second" : " first");
            EXPECT_EQ(c.line, k.line) << where;
            EXPECT_EQ(c.with_hit, true) << where;
            EXPECT_EQ(c.layer_mask, rig.controller->collisionLayers) << where;
            if (k.line) {
                // From a quarter above the character's position to `reach` below it.
                EXPECT_NEAR(glm::distance(c.from, p + o + Vec3(0, 0.25f, 0)), 0.0f, 1e-5f) << where;
                EXPECT_NEAR(glm::distance(c.to, p + o - Vec3(0, reach, 0)), 0.0f, 1e-5f) << where;
            } else {
                // Straight down from the foot point.
                EXPECT_NEAR(glm::distance(c.from, foot + o), 0.0f, 1e-5f) << where;
                EXPECT_EQ(c.direction, Vec3(0, -1, 0)) << where;
                EXPECT_EQ(c.distance, reach) << where;
            }
        }
    }
    EXPECT_FALSE(s.inBetweenSlidableSurfaces());
}

TEST(PlayerControllerValley, AFirstProbeThatMissesCostsOneCast) {
    ControllerRig rig;
    rig.step();
    rig.state().refresh_probe_sizes();
    std::vector<CastRecord> casts;
    rig.physics->record_casts(&casts);
    rig.controller->CheckIfInBetweenSlopes();
    rig.physics->record_casts(nullptr);
    EXPECT_EQ(casts.size(), 17u);
}

TEST(PlayerControllerValley, TheFirstFacingPairDecidesAndNoFurtherPairIsCast) {
    Groove g(false);
    std::vector<CastRecord> casts;
    g.rig.physics->record_casts(&casts);
    g.test_facing(90.0f);  // the right axis runs across the groove: pair 1 lands on both sides
    g.rig.physics->record_casts(nullptr);
    EXPECT_TRUE(g.rig.state().inBetweenSlidableSurfaces());
    ASSERT_EQ(casts.size(), 2u);
    EXPECT_FALSE(casts[0].line);
}

}  // namespace
