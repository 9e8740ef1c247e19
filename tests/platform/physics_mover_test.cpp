// The character mover: collide and slide, step offset, slope limit, skin width, penetration recovery,
// hit reports inside the move, velocity and the grounded flag.

#include "platform/physics.h"

#include "common/physics_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using platform::CharacterController;
using platform::Component;
using platform::ControllerHit;
using platform::MeshShape;
using platform::ObjectRef;
using platform::TriggerContact;
using platform::Vec3;
using testing_support::add_box;
using testing_support::add_ground;
using testing_support::add_mesh;
using testing_support::add_mover;
using testing_support::PhysicsWorld;

constexpr float k_skin = 0.08f;  // the mover's default skin width

// Moves its mover by `velocity` x step each fixed step (plus an optional gravity pull) and logs the hits.
class Walker : public Component {
public:
    Vec3 velocity{0.0f};
    float fall = 5.0f;  // downward speed added to every move
    struct Hit {
        std::string object;
        Vec3 normal;
        Vec3 point;
        int move;
    };
    std::vector<Hit> hits;
    std::vector<std::string> entered;
    int moves = 0;
    bool in_move = false;
    int hits_inside_move = 0;

    void fixed_update() override { step(); }
    void step() {
        ++moves;
        in_move = true;
        object().get<CharacterController>()->move((velocity + Vec3(0, -fall, 0)) * 0.02f);
        in_move = false;
    }
    void on_controller_collider_hit(const ControllerHit& h) override {
        hits.push_back({h.object.name(), h.normal, h.point, moves});
        if (in_move) ++hits_inside_move;
    }
    void on_trigger_enter(const TriggerContact& c) override { entered.push_back(c.object.name()); }
    CharacterController& mover() { return *object().get<CharacterController>(); }
};

struct MoverTest : ::testing::Test {
    PhysicsWorld pw;
    platform::World& world = *pw.world;
    MoverTest() { pw.types.add<Walker>("Walker"); }

    Walker& spawn(Vec3 feet, Vec3 velocity = {}) {
        ObjectRef o = add_mover(world, "Hero", feet);
        Walker& w = *o.add<Walker>();
        w.velocity = velocity;
        pw.start();
        return w;
    }
    float feet(const Walker& w) const { return w.object().position().y; }
};

TEST_F(MoverTest, SettlesOnGroundASkinWidthAboveIt) {
    add_ground(world);
    Walker& w = spawn(Vec3(0, 0.5f, 0));
    pw.steps(30);
    EXPECT_NEAR(feet(w), k_skin, 2e-3f);
    EXPECT_TRUE(w.mover().is_grounded());
    // Standing still: no drift, and every move touches the ground.
    const Vec3 rest = w.object().position();
    const int before = static_cast<int>(w.hits.size());
    pw.steps(10);
    EXPECT_NEAR(glm::distance(w.object().position(), rest), 0.0f, 1e-4f);
    EXPECT_EQ(static_cast<int>(w.hits.size()), before + 10);
    EXPECT_EQ(w.hits.back().object, "Ground");
    EXPECT_NEAR(w.hits.back().normal.y, 1.0f, 1e-4f);
    EXPECT_NEAR(w.hits.back().point.y, 0.0f, 1e-3f);
}

TEST_F(MoverTest, HitReportsArriveInsideTheMove) {
    add_ground(world);
    Walker& w = spawn(Vec3(0, 0.1f, 0));
    pw.steps(5);
    ASSERT_FALSE(w.hits.empty());
    EXPECT_EQ(w.hits_inside_move, static_cast<int>(w.hits.size()));
    // Outside any step too: a direct call reports before it returns.
    const size_t before = w.hits.size();
    w.step();
    EXPECT_EQ(w.hits.size(), before + 1);
}

TEST_F(MoverTest, VelocityIsTheDistanceMovedOverTheStep) {
    add_ground(world);
    Walker& w = spawn(Vec3(0, k_skin, 0), Vec3(3, 0, 4));
    pw.steps(10);
    const Vec3 v = w.mover().velocity();
    EXPECT_NEAR(v.x, 3.0f, 1e-3f);
    EXPECT_NEAR(v.z, 4.0f, 1e-3f);
    EXPECT_NEAR(v.y, 0.0f, 1e-3f);  // the fall is stopped by the ground
    const Vec3 before = w.object().position();
    pw.steps(1);
    const Vec3 moved = w.object().position() - before;
    EXPECT_NEAR(glm::length(moved / 0.02f - w.mover().velocity()), 0.0f, 1e-3f);
}

TEST_F(MoverTest, SlidesAlongAWall) {
    add_ground(world);
    add_box(world, "Wall", Vec3(2, 1, 0), Vec3(1, 2, 20));  // face at x = 1.5
    Walker& w = spawn(Vec3(0, k_skin, 0), Vec3(4, 0, 4));
    pw.steps(50);  // one second
    const Vec3 p = w.object().position();
    // Stopped a skin width short along the diagonal move: a gap of skin x cos 45 to the wall.
    EXPECT_NEAR(p.x, 1.5f - 0.5f - k_skin * std::sqrt(0.5f), 5e-3f);
    EXPECT_GT(p.z, 3.8f);  // nearly the whole sideways part of the motion
    bool wall_hit = false;
    for (const auto& h : w.hits) {
        if (h.object != "Wall") continue;
        wall_hit = true;
        EXPECT_NEAR(h.normal.x, -1.0f, 1e-3f);
    }
    EXPECT_TRUE(wall_hit);
}

struct StepCase {
    const char* name;
    float height;
    bool climbed;
};

TEST_F(MoverTest, ClimbsStepsUpToItsStepOffset) {
    const StepCase cases[] = {
        {"step of 0.15", 0.15f, true},
        {"step of 0.25", 0.25f, true},
        {"step of 0.5", 0.5f, false},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld local;
        local.types.add<Walker>("Walker");
        // Low floor for z < 0, the step's top from z = 0.
        add_mesh(*local.world, "Step", MeshShape::step, Vec3(10, c.height, 20), 0.0f, Vec3(0, 0, 0));
        ObjectRef o = add_mover(*local.world, "Hero", Vec3(0, k_skin, -3));
        Walker& w = *o.add<Walker>();
        w.velocity = Vec3(0, 0, 3);
        local.start();
        local.steps(100);
        const Vec3 p = o.position();
        if (c.climbed) {
            EXPECT_GT(p.z, 2.0f);
            EXPECT_NEAR(p.y, c.height + k_skin, 0.01f);
        } else {
            EXPECT_LT(p.z, 0.0f);
            EXPECT_NEAR(p.y, k_skin, 0.01f);
        }
    }
}

TEST_F(MoverTest, WalksOffALedgeAndFallsToTheFloorBelow) {
    // A 2 m ledge: the high floor for z >= 0, the low floor for z < 0; the mover walks toward -z.
    add_mesh(world, "Ledge", MeshShape::step, Vec3(10, 2, 20), 0.0f, Vec3(0, 0, 0));
    Walker& w = spawn(Vec3(0, 2 + k_skin, 2), Vec3(0, 0, -3));
    w.fall = 10.0f;
    pw.steps(10);
    EXPECT_NEAR(feet(w), 2 + k_skin, 1e-3f);  // still on the ledge, standing
    pw.steps(60);
    EXPECT_LT(w.object().position().z, -1.0f);
    EXPECT_NEAR(feet(w), k_skin, 0.01f);  // it did not hang on the rim
    // While it stood by the rim with its centre still over the ledge, the ground below it was flat.
    bool flat_on_ledge = false;
    for (const auto& h : w.hits) flat_on_ledge = flat_on_ledge || (h.point.y > 1.9f && h.normal.y > 0.999f);
    EXPECT_TRUE(flat_on_ledge);
}

TEST_F(MoverTest, WalksUpAWalkableSlopeButNotOneAboveItsLimit) {
    struct SlopeCase {
        const char* name;
        float angle;
        bool climbs;
    };
    const SlopeCase cases[] = {{"40 degrees", 40.0f, true}, {"60 degrees", 60.0f, false}};
    for (const SlopeCase& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld local;
        local.types.add<Walker>("Walker");
        add_ground(*local.world);
        // The ramp rises toward +z from z = 0.
        add_mesh(*local.world, "Ramp", MeshShape::ramp, Vec3(10, 1, 6), c.angle, Vec3(0, 0, 3));
        ObjectRef o = add_mover(*local.world, "Hero", Vec3(0, k_skin, -2));
        Walker& w = *o.add<Walker>();
        w.velocity = Vec3(0, 0, 3);
        local.start();
        local.steps(75);
        if (c.climbs) {
            EXPECT_GT(o.position().y, 1.0f);
        } else {
            EXPECT_LT(o.position().y, 0.2f);
            EXPECT_LT(o.position().z, 0.5f);
        }
        bool ramp_hit = false;
        for (const auto& h : w.hits) {
            if (h.object != "Ramp") continue;
            // Face contacts report the ramp's own normal.
            const float s = std::sin(c.angle * platform::k_deg_to_rad);
            const float co = std::cos(c.angle * platform::k_deg_to_rad);
            if (std::fabs(h.normal.y - co) < 1e-3f) {
                EXPECT_NEAR(h.normal.z, -s, 1e-3f);
                ramp_hit = true;
            }
        }
        EXPECT_TRUE(ramp_hit);
    }
}

TEST_F(MoverTest, StandsStillOnAWalkableSlope) {
    add_mesh(world, "Ramp", MeshShape::ramp, Vec3(10, 1, 10), 30.0f, Vec3(0, -3, 0));
    Walker& w = spawn(Vec3(0, 0.5f, 0));
    pw.steps(20);
    const Vec3 rest = w.object().position();
    pw.steps(50);
    EXPECT_NEAR(glm::distance(w.object().position(), rest), 0.0f, 1e-3f);
    EXPECT_TRUE(w.mover().is_grounded());
}

TEST_F(MoverTest, SlidesDownASlopeAboveItsLimit) {
    add_mesh(world, "Ramp", MeshShape::ramp, Vec3(10, 1, 10), 60.0f, Vec3(0, -9, 0));
    Walker& w = spawn(Vec3(0, 0.5f, 0));
    pw.steps(50);
    EXPECT_LT(w.object().position().z, -0.5f);  // pushed down the slope (toward -z)
    EXPECT_FALSE(w.hits.empty());
}

TEST_F(MoverTest, LowCeilingStopsAJump) {
    add_ground(world);
    add_box(world, "Ceiling", Vec3(0, 2.6f, 0), Vec3(4, 0.4f, 4));  // underside at 2.4
    Walker& w = spawn(Vec3(0, k_skin, 0), Vec3(0, 0, 0));
    pw.steps(2);
    w.fall = -10.0f;  // now rising at 10 units per second
    pw.steps(10);
    EXPECT_NEAR(w.object().position().y, 2.4f - 2.0f - k_skin, 2e-3f);
    EXPECT_LT(w.mover().velocity().y, 0.5f);
    EXPECT_TRUE((w.mover().collision_flags() & platform::k_collided_above) != 0);
    ASSERT_FALSE(w.hits.empty());
    EXPECT_EQ(w.hits.back().object, "Ceiling");
    EXPECT_NEAR(w.hits.back().normal.y, -1.0f, 1e-3f);
}

TEST_F(MoverTest, RecoversFromPenetrationFirst) {
    add_ground(world);
    Walker& w = spawn(Vec3(0, -0.3f, 0));
    w.fall = 0.0f;
    pw.steps(1);
    EXPECT_GE(w.object().position().y, -1e-3f);
    EXPECT_LT(w.object().position().y, 0.1f);
}

TEST_F(MoverTest, WalksThroughTriggersAndTheyReportIt) {
    add_ground(world);
    ObjectRef gate = add_box(world, "Gate", Vec3(0, 1, 2), Vec3(4, 2, 0.5f), true);
    Walker& w = spawn(Vec3(0, k_skin, 0), Vec3(0, 0, 4));
    pw.steps(50);
    EXPECT_GT(w.object().position().z, 3.5f);
    ASSERT_EQ(w.entered.size(), 1u);
    EXPECT_EQ(w.entered[0], "Gate");
    for (const auto& h : w.hits) EXPECT_NE(h.object, "Gate");
    (void)gate;
}

TEST_F(MoverTest, DisabledMoverDoesNotMove) {
    add_ground(world);
    Walker& w = spawn(Vec3(0, 1, 0), Vec3(5, 0, 0));
    w.mover().set_enabled(false);
    pw.steps(5);
    EXPECT_EQ(w.object().position(), Vec3(0, 1, 0));
    EXPECT_EQ(w.mover().velocity(), Vec3(0.0f));
    // Nor is it hit by casts while disabled.
    EXPECT_FALSE(pw.physics->raycast(Vec3(0, 5, 0), Vec3(0, -1, 0), 3.5f));
    w.mover().set_enabled(true);
    EXPECT_TRUE(pw.physics->raycast(Vec3(0, 5, 0), Vec3(0, -1, 0), 3.5f));
}

TEST_F(MoverTest, GrooveHitsReportBothSlopeNormals) {
    add_mesh(world, "Groove", MeshShape::groove, Vec3(10, 1, 4), 50.0f, Vec3(0, 0, 0));
    Walker& w = spawn(Vec3(0, 1.5f, 0));
    pw.steps(60);
    // Wedged in the V: it rests on both slopes, whose normals have opposite z.
    bool plus = false;
    bool minus = false;
    for (const auto& h : w.hits) {
        if (h.move < 50) continue;
        plus = plus || h.normal.z > 0.5f;
        minus = minus || h.normal.z < -0.5f;
    }
    EXPECT_TRUE(plus);
    EXPECT_TRUE(minus);
    const Vec3 rest = w.object().position();
    pw.steps(20);
    EXPECT_NEAR(glm::distance(w.object().position(), rest), 0.0f, 1e-2f);
}

}  // namespace
