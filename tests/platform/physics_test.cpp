// Casts, collider bounds, trigger-enter and contact reports, rigid bodies and the determinism hash.
// The character mover has its own file (physics_mover_test.cpp).

#include "platform/physics.h"

#include "common/physics_world.h"
#include "platform/assets.h"
#include "platform/error.h"
#include "platform/log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using platform::BoxCollider;
using platform::Collider;
using platform::CollisionContact;
using platform::Component;
using platform::ContactPoint;
using platform::MeshShape;
using platform::ObjectRef;
using platform::Physics;
using platform::RaycastHit;
using platform::Rigidbody;
using platform::TriggerContact;
using platform::Vec3;
using platform::World;
using testing_support::add_box;
using testing_support::add_ground;
using testing_support::add_mesh;
using testing_support::add_sphere;
using testing_support::PhysicsWorld;

// Checks each axis on its own, so the tolerance bounds every component, not the distance between
// the two points. A failed axis is reported with `what` and the test goes on.
void expect_near(Vec3 actual, Vec3 expected, float tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Logs every report its object receives.
class Recorder : public Component {
public:
    // Name and tag are stored as strings, so an entry can still be read after the other object has
    // moved, changed or been destroyed.
    struct Trigger {
        std::string other;
        std::string tag;
        int step;
    };
    std::vector<Trigger> triggers;
    std::vector<CollisionContact> contacts;  // points are copied into `points`
    // Entry i holds the points of contacts[i]. A test that reads points by index after clearing
    // must clear both lists, or the indexes no longer match.
    std::vector<std::vector<ContactPoint>> points;
    // Counts fixed updates. A trigger report is stamped with the value at that moment, which lets
    // a test check in which step the report came.
    int step = 0;

    void fixed_update() override { ++step; }
    void on_trigger_enter(const TriggerContact& c) override {
        triggers.push_back({c.object.name(), c.tag(), step});
    }
    // Runs once for each touching pair in a step, so the lists grow for as long as the contact
    // lasts. Tests clear them before the one step they want to look at.
    void on_collision_stay(const CollisionContact& c) override {
        contacts.push_back(c);
        points.emplace_back(c.points.begin(), c.points.end());
    }
};

// The order of the members matters: `world` and `physics` are bound from `pw`, so `pw` has to be
// declared, and thus built, first. Recorder is registered in this constructor, which runs before
// the member initialisers of derived fixtures that already add one.
struct PhysicsTest : ::testing::Test {
    PhysicsWorld pw;
    platform::World& world = *pw.world;
    Physics& physics = *pw.physics;
    PhysicsTest() { pw.types.add<Recorder>("Recorder"); }
};

// ------------------------------------------------------------------------------------------------ Casts

// Ground on layer 0, a solid box on layer 3, a trigger box on layer 4, a sphere on layer 0.
struct PhysicsCastTest : PhysicsTest {
    // The box fills x -1..1, y 0..2, z 4..6, the trigger x 4..6 and the sphere x -6..-4, all
    // standing on the ground plane y = 0. The distances in the cast table follow from these
    // ranges. The world is not started: the casts work without a single step.
    ObjectRef ground = add_ground(world);
    ObjectRef box = add_box(world, "Box", Vec3(0, 1, 5), Vec3(2, 2, 2));
    ObjectRef trigger = add_box(world, "Trigger", Vec3(5, 1, 0), Vec3(2, 2, 2), true);
    ObjectRef sphere = add_sphere(world, "Sphere", Vec3(-5, 1, 0), 1.0f);
    PhysicsCastTest() {
        // The layers change after the colliders were added, so the mask cases also check that
        // queries use the current layer.
        box.set_layer(3);
        trigger.set_layer(4);
    }
};

// One row of the cast table. `b` is an end point for a line and a direction for a ray, and a line
// ignores `distance`. For a miss the expected point, normal and distance are not compared.
struct CastCase {
    const char* name;
    bool line;        // a line cast from `a` to `b`, else a ray from `a` along `b` over `distance`
    Vec3 a;
    Vec3 b;
    float distance;
    uint32_t mask;
    const char* hit;  // name of the object hit, or nullptr for a miss
    Vec3 point;
    Vec3 normal;
    float hit_distance;
};

constexpr uint32_t k_all = platform::k_all_layers;

// Expected values come from the fixture's geometry. A ray from (0, 1, 0) along +z meets the box at
// z = 5 - 1 = 4. The slanted ray has the direction (0, -3, 4) of length 5, so from (0, 3, -4) it
// reaches the ground at the origin after distance 5. Rays at y = 1 run parallel to the ground, so
// the mask case without the box layer has nothing else to hit.
const CastCase k_casts[] = {
    {"ray down hits ground", false, {0, 5, 0}, {0, -1, 0}, 10, k_all, "Ground", {0, 0, 0}, {0, 1, 0}, 5},
    {"ray direction is normalised", false, {0, 5, 0}, {0, -7, 0}, 10, k_all, "Ground", {0, 0, 0}, {0, 1, 0}, 5},
    {"ray too short misses", false, {0, 5, 0}, {0, -1, 0}, 4.9f, k_all, nullptr, {}, {}, 0},
    {"ray from below gets a normal facing it", false, {2, -2, 1}, {0, 1, 0}, 5, k_all, "Ground", {2, 0, 1}, {0, -1, 0}, 2},
    {"slanted ray hits ground", false, {0, 3, -4}, {0, -3, 4}, 10, k_all, "Ground", {0, 0, 0}, {0, 1, 0}, 5},
    {"ray hits box face", false, {0, 1, 0}, {0, 0, 1}, 10, k_all, "Box", {0, 1, 4}, {0, 0, -1}, 4},
    {"ray from inside box passes it", false, {0, 1.5f, 5}, {0, -1, 0}, 10, k_all, "Ground", {0, 0, 5}, {0, 1, 0}, 1.5f},
    {"ray from inside box up misses", false, {0, 1, 5}, {0, 1, 0}, 10, k_all, nullptr, {}, {}, 0},
    {"mask without box layer passes it", false, {0, 1, 0}, {0, 0, 1}, 10, ~(1u << 3), nullptr, {}, {}, 0},
    {"mask of box layer only hits box", false, {0, 5, 5}, {0, -1, 0}, 10, 1u << 3, "Box", {0, 2, 5}, {0, 1, 0}, 3},
    {"mask of box layer only misses ground", false, {0, 5, 0}, {0, -1, 0}, 10, 1u << 3, nullptr, {}, {}, 0},
    {"empty mask hits nothing", false, {0, 5, 0}, {0, -1, 0}, 10, 0, nullptr, {}, {}, 0},
    {"trigger counts as hit", false, {0, 1, 0}, {1, 0, 0}, 10, k_all, "Trigger", {4, 1, 0}, {-1, 0, 0}, 4},
    {"ray hits sphere", false, {0, 1, 0}, {-1, 0, 0}, 10, k_all, "Sphere", {-4, 1, 0}, {1, 0, 0}, 4},
    {"ray from inside sphere passes it", false, {-5, 1.5f, 0}, {0, -1, 0}, 10, k_all, "Ground", {-5, 0, 0}, {0, 1, 0}, 1.5f},
    {"zero direction hits nothing", false, {0, 5, 0}, {0, 0, 0}, 10, k_all, nullptr, {}, {}, 0},
    {"zero distance hits nothing", false, {0, 5, 0}, {0, -1, 0}, 0, k_all, nullptr, {}, {}, 0},
    {"line toward box hits near face", true, {0, 1, 0}, {0, 1, 10}, 0, k_all, "Box", {0, 1, 4}, {0, 0, -1}, 4},
    {"line from the far side hits far face", true, {0, 1, 10}, {0, 1, 0}, 0, k_all, "Box", {0, 1, 6}, {0, 0, 1}, 4},
    {"line ending short of box misses", true, {0, 1, 0}, {0, 1, 3.9f}, 0, k_all, nullptr, {}, {}, 0},
    {"line down through ground", true, {3, 2, 3}, {3, -2, 3}, 0, k_all, "Ground", {3, 0, 3}, {0, 1, 0}, 2},
    {"line up through ground", true, {3, -2, 3}, {3, 2, 3}, 0, k_all, "Ground", {3, 0, 3}, {0, -1, 0}, 2},
    {"line of zero length hits nothing", true, {0, 0, 0}, {0, 0, 0}, 0, k_all, nullptr, {}, {}, 0},
};

TEST_F(PhysicsCastTest, Table) {
    for (const CastCase& c : k_casts) {
        SCOPED_TRACE(c.name);
        RaycastHit hit;
        // The record starts with wrong values and a real collider, so a cast that leaves it
        // untouched on a miss fails the zero checks below.
        hit.point = Vec3(9.0f);
        hit.normal = Vec3(9.0f);
        hit.distance = 9.0f;
        hit.collider = box.get<Collider>();
        const bool got = c.line ? physics.linecast(c.a, c.b, &hit, c.mask)
                                : physics.raycast(c.a, c.b, c.distance, &hit, c.mask);
        // The same cast without a hit record agrees.
        const bool again = c.line ? physics.linecast(c.a, c.b, nullptr, c.mask)
                                  : physics.raycast(c.a, c.b, c.distance, nullptr, c.mask);
        // Passing a null record must change only what is reported, not whether something is hit.
        EXPECT_EQ(got, again);
        if (c.hit == nullptr) {
            EXPECT_FALSE(got);
            // The record was cleared before the test.
            EXPECT_EQ(hit.point, Vec3(0.0f));
            EXPECT_EQ(hit.normal, Vec3(0.0f));
            EXPECT_EQ(hit.distance, 0.0f);
            EXPECT_FALSE(hit.collider);
            continue;
        }
        // This has to stop the test on failure: after a miss the record holds no collider, and the
        // next line asks it for its object.
        ASSERT_TRUE(got);
        EXPECT_EQ(hit.object().name(), c.hit);
        expect_near(hit.point, c.point, 2e-3f, "point");
        expect_near(hit.normal, c.normal, 2e-3f, "normal");
        // The normal's length gets a tighter bound than its axes, since three components each off
        // by 2e-3 could pass above and still not form a unit vector.
        EXPECT_NEAR(glm::length(hit.normal), 1.0f, 1e-5f);
        EXPECT_NEAR(hit.distance, c.hit_distance, 2e-3f);
    }
}

// Every expected distance is the box centre's z minus its half depth, seen from a ray that starts
// at z = 0. The changes build on each other, so their order matters.
TEST_F(PhysicsCastTest, SeesAnObjectMovedByItsTransform) {
    RaycastHit hit;
    ASSERT_TRUE(physics.raycast(Vec3(0, 1, 0), Vec3(0, 0, 1), 10, &hit));
    EXPECT_NEAR(hit.distance, 4.0f, 2e-3f);
    // Moved with no step in between: the next cast already sees it.
    box.set_position(Vec3(0, 1, 8));
    ASSERT_TRUE(physics.raycast(Vec3(0, 1, 0), Vec3(0, 0, 1), 10, &hit));
    EXPECT_NEAR(hit.distance, 7.0f, 2e-3f);
    // A moved parent carries its child collider along.
    ObjectRef holder = world.create_object("Holder");
    box.set_parent(holder);
    // The holder was at the origin when the box was attached, so moving it by -4 takes the box
    // centre from 8 to 4 and the near face to 3.
    holder.set_position(Vec3(0, 0, -4));
    ASSERT_TRUE(physics.raycast(Vec3(0, 1, 0), Vec3(0, 0, 1), 10, &hit));
    EXPECT_NEAR(hit.distance, 3.0f, 2e-3f);
    // A scaled box is hit at its scaled face.
    box.set_local_scale(Vec3(1, 1, 2));
    ASSERT_TRUE(physics.raycast(Vec3(0, 1, 0), Vec3(0, 0, 1), 10, &hit));
    EXPECT_NEAR(hit.distance, 2.0f, 2e-3f);
    // A layer change is seen too.
    box.set_layer(7);
    EXPECT_FALSE(physics.raycast(Vec3(0, 1, 0), Vec3(0, 0, 1), 10, &hit, 1u << 3));
}

// Each switch is turned back on before the next one is tried, so every miss has one cause. The ray
// runs level at y = 1 and has nothing but the box in its way.
TEST_F(PhysicsCastTest, DisabledOrDestroyedColliderIsNotHit) {
    auto collider = box.get<BoxCollider>();
    collider->set_enabled(false);
    EXPECT_FALSE(physics.raycast(Vec3(0, 1, 0), Vec3(0, 0, 1), 10));
    collider->set_enabled(true);
    EXPECT_TRUE(physics.raycast(Vec3(0, 1, 0), Vec3(0, 0, 1), 10));
    box.set_active(false);
    EXPECT_FALSE(physics.raycast(Vec3(0, 1, 0), Vec3(0, 0, 1), 10));
    box.set_active(true);
    // The very next cast must miss, with no step or frame in between to clean up.
    world.destroy_immediate(box);
    EXPECT_FALSE(physics.raycast(Vec3(0, 1, 0), Vec3(0, 0, 1), 10));
}

TEST_F(PhysicsTest, MeshShapesHaveTheirSlopes) {
    add_mesh(world, "Ramp", MeshShape::ramp, Vec3(4, 1, 4), 40.0f, Vec3(0, 0, 0));
    add_mesh(world, "GrooveX", MeshShape::groove, Vec3(4, 1, 4), 50.0f, Vec3(10, 0, 0));
    add_mesh(world, "GrooveZ", MeshShape::groove, Vec3(4, 1, 4), 50.0f, Vec3(20, 0, 0), Vec3(0, 90, 0));
    add_mesh(world, "Step", MeshShape::step, Vec3(4, 0.15f, 4), 0.0f, Vec3(30, 0, 0));
    // A surface that rises toward +z at angle a has the normal (0, cos a, -sin a). At 40 degrees
    // that is about (0, 0.766, -0.643).
    const float s40 = std::sin(40.0f * platform::k_deg_to_rad);
    const float c40 = std::cos(40.0f * platform::k_deg_to_rad);
    const float s50 = std::sin(50.0f * platform::k_deg_to_rad);
    const float c50 = std::cos(50.0f * platform::k_deg_to_rad);
    struct Probe {
        Vec3 origin;
        const char* name;
        Vec3 normal;
        float height;
    };
    // The shapes stand 10 apart so that each ray meets just one. Heights are the run from the
    // lowest line times the tangent: the ramp's middle is 2 from its low edge at z = -2, giving 2
    // x tan 40, about 1.68. A groove is lowest along its centre, so 1 to either side it is tan 50,
    // about 1.19. The yaw of 90 degrees turns GrooveZ's slopes to face along x.
    const Probe probes[] = {
        {{0, 5, 0}, "Ramp", {0, c40, -s40}, 2.0f * std::tan(40.0f * platform::k_deg_to_rad)},
        {{10, 5, 1}, "GrooveX", {0, c50, -s50}, std::tan(50.0f * platform::k_deg_to_rad)},
        {{10, 5, -1}, "GrooveX", {0, c50, s50}, std::tan(50.0f * platform::k_deg_to_rad)},
        {{21, 5, 0}, "GrooveZ", {-s50, c50, 0}, std::tan(50.0f * platform::k_deg_to_rad)},
        {{19, 5, 0}, "GrooveZ", {s50, c50, 0}, std::tan(50.0f * platform::k_deg_to_rad)},
        {{30, 5, 1}, "Step", {0, 1, 0}, 0.15f},
        {{30, 5, -1}, "Step", {0, 1, 0}, 0.0f},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        RaycastHit hit;
        // A miss ends the test here, because the checks that follow read the hit object.
        ASSERT_TRUE(physics.raycast(p.origin, Vec3(0, -1, 0), 10, &hit));
        EXPECT_EQ(hit.object().name(), p.name);
        expect_near(hit.normal, p.normal, 1e-4f, "normal");
        EXPECT_NEAR(hit.point.y, p.height, 1e-4f);
    }
    // The step's riser faces the low side.
    RaycastHit hit;
    // At height 0.1 the ray passes above the low floor at 0 and below the top at 0.15, so the
    // riser at z = 0 is the only face it can meet.
    ASSERT_TRUE(physics.raycast(Vec3(30, 0.1f, -1), Vec3(0, 0, 1), 5, &hit));
    expect_near(hit.normal, Vec3(0, 0, -1), 1e-4f, "riser");
    EXPECT_NEAR(hit.point.z, 0.0f, 1e-4f);
}

TEST_F(PhysicsTest, TriangleMeshIsHitOnItsTrianglesAndChecksItsIndices) {
    ObjectRef o = world.create_object("Roof");
    o.set_position(Vec3(0, 3, 0));
    auto mesh = o.add<platform::MeshCollider>();
    mesh->shape = MeshShape::triangles;
    mesh->vertices = {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}};
    // With this winding the triangle's own normal points up. The ray comes from below and expects
    // (0, -1, 0), so the reported normal faces the ray whatever the winding.
    mesh->triangles = {0, 2, 1};
    RaycastHit hit;
    // The slanted edge of the triangle is the line x + z = 2. This ray has a sum of 1 and is
    // inside; the one at (1.5, 1.5) has a sum of 3 and is outside.
    ASSERT_TRUE(physics.raycast(Vec3(0.5f, 0, 0.5f), Vec3(0, 1, 0), 5, &hit));
    EXPECT_NEAR(hit.distance, 3.0f, 1e-4f);
    expect_near(hit.normal, Vec3(0, -1, 0), 1e-4f, "normal");
    EXPECT_FALSE(physics.raycast(Vec3(1.5f, 0, 1.5f), Vec3(0, 1, 0), 5));  // outside the triangle

    ObjectRef bad = world.create_object("Broken");
    auto broken = bad.add<platform::MeshCollider>();
    broken->shape = MeshShape::triangles;
    broken->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // Three vertices allow the indices 0 to 2, so 3 is the first one past the end.
    broken->triangles = {0, 1, 3};
    try {
        // Adding the collider and filling its fields must not throw; the indices are checked when
        // the physics world takes the mesh over. The message has to name both the object and the
        // index.
        physics.sync();
        ADD_FAILURE() << "an index past the vertices was taken";
    } catch (const platform::BadInput& e) {
        EXPECT_NE(std::string(e.what()).find("\"Broken\""), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("index 3"), std::string::npos) << e.what();
    }
}

TEST_F(PhysicsTest, SceneFileSetsTheFieldsByTheirSceneNames) {
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir.path() / "scenes");
    // Writes the text to the same file each time and returns the error message, or an empty string
    // on success. The stream is a temporary that closes at the end of its statement, so the text
    // is on disk before it is loaded. Errors other than BadInput are not caught and fail the test.
    auto load = [&](const std::string& text) -> std::string {
        std::ofstream(dir.path() / "scenes/a.json", std::ios::binary) << text;
        // A new Assets for each call keeps anything held by the earlier one from standing in for
        // the rewritten file.
        platform::Assets assets(dir.path(), pw.types);
        try {
            assets.load_scene_file(world, "scenes/a.json");
        } catch (const platform::BadInput& e) {
            return e.what();
        }
        return "";
    };
    const std::string scene = R"({"objects": [
        {"name": "Ground", "components": [{"type": "MeshCollider", "shape": "ramp", "size": [8, 1, 8], "angle": 30}]},
        {"name": "Enemy", "layer": 9, "position": [0, 5, 0], "components": [
            {"type": "BoxCollider", "size": [1, 2, 1], "center": [0, 1, 0], "isTrigger": true},
            {"type": "Rigidbody", "mass": 2, "isKinematic": true, "useGravity": false, "freezeRotation": true}]},
        {"name": "Hero", "position": [3, 5, 0], "components": [
            {"type": "CharacterController", "height": 1.8, "radius": 0.4, "center": [0, 0.9, 0],
             "slopeLimit": 40, "stepOffset": 0.2, "skinWidth": 0.05}]},
        {"name": "Ball", "position": [-3, 5, 0], "components": [{"type": "SphereCollider", "radius": 0.25},
                                                               {"type": "CapsuleCollider", "radius": 0.2, "height": 1}]}
    ]})";
    // The lookups below dereference what the scene created, so a failed load has to end the test
    // here.
    ASSERT_EQ(load(scene), "");
    auto box = world.find("Enemy").get<BoxCollider>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->size, Vec3(1, 2, 1));
    EXPECT_EQ(box->center, Vec3(0, 1, 0));
    EXPECT_TRUE(box->is_trigger);
    auto body = world.find("Enemy").get<Rigidbody>();
    EXPECT_EQ(body->mass, 2.0f);
    EXPECT_TRUE(body->is_kinematic);
    EXPECT_FALSE(body->use_gravity);
    EXPECT_TRUE(body->freeze_rotation);
    auto mover = world.find("Hero").get<platform::CharacterController>();
    EXPECT_EQ(mover->height, 1.8f);
    EXPECT_EQ(mover->radius, 0.4f);
    EXPECT_EQ(mover->slope_limit, 40.0f);
    EXPECT_EQ(mover->step_offset, 0.2f);
    EXPECT_EQ(mover->skin_width, 0.05f);
    auto mesh = world.find("Ground").get<platform::MeshCollider>();
    EXPECT_EQ(mesh->shape, MeshShape::ramp);
    EXPECT_EQ(mesh->angle, 30.0f);
    EXPECT_EQ(world.find("Ball").get<platform::SphereCollider>()->radius, 0.25f);
    EXPECT_EQ(world.find("Ball").get<platform::CapsuleCollider>()->height, 1.0f);
    // The loaded colliders are in the physics world: a cast on the enemy's layer finds its box.
    RaycastHit hit;
    // The mask picks layer 9, which leaves out the other objects. The box top is at 5 (object) + 1
    // (centre) + 1 (half of 2) = 7.
    ASSERT_TRUE(physics.raycast(Vec3(0, 10, 0), Vec3(0, -1, 0), 10, &hit, 1u << 9));
    EXPECT_EQ(hit.object().name(), "Enemy");
    EXPECT_NEAR(hit.point.y, 7.0f, 2e-3f);

    // The error must tell the author of a scene three things: the file, the path to the field
    // inside the JSON, and the value that was not understood.
    const std::string error = load(R"({"objects": [{"name": "G", "components": [{"type": "MeshCollider", "shape": "cone"}]}]})");
    EXPECT_NE(error.find("scenes/a.json"), std::string::npos) << error;
    EXPECT_NE(error.find("/objects/0/components/0/shape"), std::string::npos) << error;
    EXPECT_NE(error.find("unknown mesh shape \"cone\""), std::string::npos) << error;
}

TEST_F(PhysicsTest, UnloadedSceneLeavesNothingBehindButKeptObjects) {
    add_ground(world);
    add_box(world, "Crate", Vec3(0, 2, 0), Vec3(1)).add<Rigidbody>();
    ObjectRef kept = add_box(world, "Kept", Vec3(5, 1, 0), Vec3(1));
    // Only this object is marked to outlive the scene, so it is the one left in the count after
    // unloading.
    kept.dont_destroy_on_load();
    pw.start();
    pw.steps(2);
    // The count takes in ground, crate and kept box, although only the crate has a Rigidbody:
    // objects with just a collider count too.
    EXPECT_EQ(physics.simulated_object_count(), 3);
    world.unload_scene();
    pw.steps(1);
    EXPECT_EQ(physics.simulated_object_count(), 1);
    EXPECT_FALSE(physics.raycast(Vec3(0, 5, 0), Vec3(0, -1, 0), 10));
    EXPECT_TRUE(physics.raycast(Vec3(5, 5, 0), Vec3(0, -1, 0), 10));
}

TEST_F(PhysicsTest, DebugLinesGoToTheFrameDrawList) {
    add_box(world, "Crate", Vec3(0, 1, 0), Vec3(1));
    // A line drawn by a direct call is listed at once, although the drawing of outlines is still
    // off.
    physics.draw_line(Vec3(0), Vec3(1, 0, 0), platform::Color{1, 1, 0, 1});
    ASSERT_EQ(pw.log.debug_lines().size(), 1u);
    EXPECT_EQ(pw.log.debug_lines()[0].to, Vec3(1, 0, 0));
    pw.log.clear_debug_lines();
    world.frame(0.0);
    EXPECT_TRUE(pw.log.debug_lines().empty());  // outlines only while asked for
    physics.set_debug_draw(true);
    world.frame(0.0);
    EXPECT_GE(pw.log.debug_lines().size(), 12u);  // at least the crate's twelve edges
}

// ---------------------------------------------------------------------------------------------- Bounds

TEST_F(PhysicsTest, ColliderBoundsFollowPlacementAndScale) {
    ObjectRef box = add_box(world, "Box", Vec3(1, 2, 3), Vec3(2, 4, 6));
    // The offset moves the box centre from (1, 2, 3) to (1, 3, 3). With x scaled by 2 the half
    // sizes are (2, 2, 3), which gives the corners (-1, 1, 0) and (3, 5, 6).
    box.get<BoxCollider>()->center = Vec3(0, 1, 0);
    box.set_local_scale(Vec3(2, 1, 1));
    const platform::Bounds b = box.get<Collider>()->bounds();
    expect_near(b.min, Vec3(-1, 1, 0), 1e-5f, "box min");
    expect_near(b.max, Vec3(3, 5, 6), 1e-5f, "box max");
    // A quarter turn about y swaps the extents along x and z: (4, 4, 6) becomes (6, 4, 4).
    box.set_euler_angles(Vec3(0, 90, 0));
    const platform::Bounds turned = box.get<Collider>()->bounds();
    expect_near(turned.size(), Vec3(6, 4, 4), 1e-4f, "turned box size");

    ObjectRef mover = testing_support::add_mover(world, "Mover", Vec3(0, 0.25f, 0));
    // A capsule that followed this tilt would be wider than 1 and lower than 2, so the two sizes
    // below show that the rotation is ignored.
    mover.set_euler_angles(Vec3(0, 0, 30));  // the mover stays upright
    const platform::Bounds m = mover.get<Collider>()->bounds();
    EXPECT_NEAR(m.size().y, 2.0f, 1e-5f);
    EXPECT_NEAR(m.size().x, 1.0f, 1e-5f);

    ObjectRef capsule = world.create_object("Capsule");
    auto cap = capsule.add<platform::CapsuleCollider>();
    // The height includes both round ends, so the capsule lying down is exactly 3 long and 1
    // thick.
    cap->height = 3.0f;
    cap->radius = 0.5f;
    capsule.set_euler_angles(Vec3(0, 0, 90));  // lying along x
    const platform::Bounds c = capsule.get<Collider>()->bounds();
    expect_near(c.size(), Vec3(3, 1, 1), 1e-4f, "lying capsule");

    // At 45 degrees a depth of 4 gives a rise of 4, so from its base at y = 1 the ramp reaches y =
    // 5.
    ObjectRef ramp = add_mesh(world, "Ramp", MeshShape::ramp, Vec3(4, 1, 4), 45.0f, Vec3(0, 1, 0));
    const platform::Bounds r = ramp.get<Collider>()->bounds();
    expect_near(r.min, Vec3(-2, 1, -2), 1e-4f, "ramp min");
    expect_near(r.max, Vec3(2, 5, 2), 1e-4f, "ramp max");
}

// ------------------------------------------------------------------------------------------- Triggers

struct PhysicsTriggerTest : PhysicsTest {
    ObjectRef trigger = add_box(world, "Spell", Vec3(0, 1, 0), Vec3(1, 1, 1), true);
    ObjectRef enemy = add_box(world, "Enemy1", Vec3(5, 1, 0), Vec3(1, 2, 1));
    Recorder& spell_log = *trigger.add<Recorder>();
    Recorder& enemy_log = *enemy.add<Recorder>();
    PhysicsTriggerTest() {
        enemy.set_tag("Enemy");
        pw.start();
    }
};

TEST_F(PhysicsTriggerTest, MovingTriggerEntersOncePerOverlapStart) {
    pw.steps(2);
    EXPECT_TRUE(spell_log.triggers.empty());
    // The trigger moves by its transform into the enemy and stays there a while.
    trigger.set_position(Vec3(4.2f, 1, 0));
    pw.steps(5);
    ASSERT_EQ(spell_log.triggers.size(), 1u);
    EXPECT_EQ(spell_log.triggers[0].other, "Enemy1");
    EXPECT_EQ(spell_log.triggers[0].tag, "Enemy");
    // Two steps passed before the move, so the report belongs to the first step after it. Recorder
    // counts in its fixed update, which runs before that step's trigger reports.
    EXPECT_EQ(spell_log.triggers[0].step, 3);
    ASSERT_EQ(enemy_log.triggers.size(), 1u);
    EXPECT_EQ(enemy_log.triggers[0].other, "Spell");
    // Out and back in: a second report.
    trigger.set_position(Vec3(2, 1, 0));
    pw.steps(2);
    EXPECT_EQ(spell_log.triggers.size(), 1u);
    trigger.set_position(Vec3(5.5f, 1, 0));
    pw.steps(1);
    EXPECT_EQ(spell_log.triggers.size(), 2u);
    EXPECT_EQ(enemy_log.triggers.size(), 2u);
}

TEST_F(PhysicsTriggerTest, MovingTargetEntersOncePerOverlapStart) {
    // The enemy runs through the trigger, a step at a time.
    std::vector<int> reports;
    for (int i = 0; i < 30; ++i) {
        // Both half widths are 0.5, so the faces meet when the centres are 1.0 apart: 3.0 - 0.2 x
        // 10. That is i = 10, while i = 9 still leaves a gap of 0.2. Each move is shorter than the
        // trigger is wide, so the enemy cannot jump over it.
        enemy.set_position(Vec3(3.0f - 0.2f * static_cast<float>(i), 1, 0));
        pw.steps(1);
        reports.push_back(static_cast<int>(spell_log.triggers.size()));
    }
    EXPECT_EQ(spell_log.triggers.size(), 1u);
    EXPECT_EQ(enemy_log.triggers.size(), 1u);
    // Touching starts when the faces meet: enemy at x = 1.0 (step 11), not before.
    EXPECT_EQ(reports[9], 0);
    EXPECT_EQ(reports[10], 1);
    // Back the other way: a second entry.
    for (int i = 0; i < 30; ++i) {
        enemy.set_position(Vec3(-3.0f + 0.2f * static_cast<float>(i), 1, 0));
        pw.steps(1);
    }
    EXPECT_EQ(spell_log.triggers.size(), 2u);
}

TEST_F(PhysicsTest, OverlappingBoundingBoxesWithoutContactAreNoEntry) {
    ObjectRef orb = add_sphere(world, "Orb", Vec3(0, 1, 0), 1.0f, true);
    Recorder& log = *orb.add<Recorder>();
    // The box's corner region overlaps the sphere's bounding box but not the sphere.
    ObjectRef box = add_box(world, "Box", Vec3(1.3f, 2.3f, 0), Vec3(1, 1, 1));
    pw.start();
    pw.steps(3);
    EXPECT_TRUE(log.triggers.empty());
    box.set_position(Vec3(1.1f, 2.1f, 0));  // nearest box point now 0.85 from the centre
    pw.steps(1);
    EXPECT_EQ(log.triggers.size(), 1u);
}

TEST_F(PhysicsTest, TwoTriggersTouchingReportOnceToEach) {
    ObjectRef a = add_box(world, "WaterBlast", Vec3(0, 1, 0), Vec3(1), true);
    ObjectRef b = add_sphere(world, "FireBall", Vec3(3, 1, 0), 0.5f, true);
    Recorder& la = *a.add<Recorder>();
    Recorder& lb = *b.add<Recorder>();
    pw.start();
    pw.steps(1);
    // The sphere now begins at x = 0.4 and the box ends at 0.5, an overlap of 0.1. The step before
    // had them apart, so the entry starts here.
    b.set_position(Vec3(0.9f, 1, 0));
    pw.steps(3);
    ASSERT_EQ(la.triggers.size(), 1u);
    EXPECT_EQ(la.triggers[0].other, "FireBall");
    ASSERT_EQ(lb.triggers.size(), 1u);
    EXPECT_EQ(lb.triggers[0].other, "WaterBlast");
}

TEST_F(PhysicsTest, TriggerReportReachesTheBodyObjectOfAChildTrigger) {
    // A spell: a kinematic body with a child trigger volume.
    ObjectRef spell = world.create_object("FireBall");
    auto body = spell.add<Rigidbody>();
    body->is_kinematic = true;
    Recorder& spell_log = *spell.add<Recorder>();
    ObjectRef volume = add_box(world, "Volume", Vec3(0, 1, 0), Vec3(1, 1, 1), true);
    // The volume was placed while the spell stood at the origin, so its offset from the spell
    // equals its position in the world.
    volume.set_parent(spell);
    Recorder& volume_log = *volume.add<Recorder>();
    ObjectRef enemy = add_box(world, "Enemy1", Vec3(0, 1, 3), Vec3(1, 2, 1));
    enemy.set_tag("HideEnemy");
    pw.start();
    pw.steps(1);
    // The volume moves along to z 2.1..3.1 and overlaps the enemy, which starts at z = 2.5. Both
    // the volume and the object with the body must receive the report.
    spell.set_position(Vec3(0, 0, 2.6f));
    pw.steps(1);
    ASSERT_EQ(spell_log.triggers.size(), 1u);
    EXPECT_EQ(spell_log.triggers[0].tag, "HideEnemy");
    EXPECT_EQ(volume_log.triggers.size(), 1u);
}

TEST_F(PhysicsTest, TriggerReportsComeInHandleOrder) {
    // The wall covers x -5..5, wide enough for all targets to enter side by side in one step. With
    // several entries at once, their order becomes visible.
    ObjectRef trigger = add_box(world, "Wall", Vec3(0, 1, 0), Vec3(10, 2, 1), true);
    Recorder& log = *trigger.add<Recorder>();
    // Three targets; the first is replaced by a later one that takes its (lower) slot.
    ObjectRef a = add_box(world, "A", Vec3(-3, 1, 5), Vec3(1));
    add_box(world, "B", Vec3(0, 1, 5), Vec3(1));
    add_box(world, "C", Vec3(3, 1, 5), Vec3(1));
    // Destroyed at once rather than at the end of a frame, so the slot is free again before D is
    // made.
    world.destroy_immediate(a);
    add_box(world, "D", Vec3(4, 1, 5), Vec3(1));
    pw.start();
    pw.steps(1);
    // All move into the wall in the same step.
    for (ObjectRef o : world.all_objects()) {
        if (o.name() != "Wall") o.set_position(Vec3(o.position().x, 1, 0));
    }
    pw.steps(1);
    ASSERT_EQ(log.triggers.size(), 3u);
    std::vector<std::string> order;
    for (const auto& t : log.triggers) order.push_back(t.other);
    // The expected order is worked out from the real collider handles, since creation order no
    // longer tells it. Pairs compare by handle first, so the names just travel along.
    std::vector<std::pair<platform::Handle, std::string>> by_handle;
    for (const char* n : {"B", "C", "D"}) by_handle.push_back({world.find(n).get<Collider>().handle(), n});
    std::sort(by_handle.begin(), by_handle.end());
    std::vector<std::string> expected;
    for (const auto& [h, n] : by_handle) expected.push_back(n);
    EXPECT_EQ(order, expected);
}

// --------------------------------------------------------------------------------------- Rigid bodies

struct DroppedBox : PhysicsTest {
    ObjectRef crate;
    Recorder* log = nullptr;
    void drop(Vec3 at, Vec3 euler = {}) {
        crate = add_box(world, "Crate", at, Vec3(1, 1, 1));
        crate.set_euler_angles(euler);
        crate.add<Rigidbody>();
        log = &*crate.add<Recorder>();
        pw.start();
    }
};

TEST_F(DroppedBox, FallsUnderGravityAndRestsOnFlatGroundWithUpwardContacts) {
    add_ground(world);
    drop(Vec3(0, 3, 0));
    pw.steps(25);
    // Free fall for half a second: v = g t.
    EXPECT_NEAR(crate.get<Rigidbody>()->velocity().y, -9.81f * 0.5f, 0.05f);
    EXPECT_TRUE(log->contacts.empty());
    pw.steps(100);
    EXPECT_NEAR(crate.position().y, 0.5f, 0.02f);
    // Both lists are emptied after the crate has settled, so index 0 below belongs to the single
    // step that follows.
    log->contacts.clear();
    log->points.clear();
    pw.steps(1);
    ASSERT_EQ(log->contacts.size(), 1u);
    EXPECT_EQ(log->contacts[0].object.name(), "Ground");
    ASSERT_FALSE(log->points[0].empty());
    for (const ContactPoint& p : log->points[0]) {
        expect_near(p.normal, Vec3(0, 1, 0), 1e-3f, "normal");
        // A small positive separation still counts as touching; a larger gap must not be reported
        // as a contact point.
        EXPECT_LE(p.separation, 1e-3f);
        EXPECT_NEAR(p.point.y, 0.0f, 0.02f);
    }
}

TEST_F(DroppedBox, BodyAtRestWithoutGravityIsReportedTouchingInEveryStep) {
    // Resting on the ground with nothing pressing it down, the box sits at a distance of about zero,
    // wavering by rounding errors either side of it.
    add_mesh(world, "Slope", MeshShape::ramp, Vec3(10, 1, 10), 24.0f, Vec3(0, -2, 0));
    // The ramp's low edge is at z = -5 and y = -2, so over z = 0 its surface is 5 x tan 24 higher.
    // Half the box's thickness is measured square to the slope; straight up that is 0.5 / cos 24,
    // about 0.547. Together the centre is at y = 0.77.
    const float y = -2.0f + 5.0f * std::tan(24.0f * platform::k_deg_to_rad) + 0.5f / std::cos(24.0f * platform::k_deg_to_rad);
    drop(Vec3(0, y, 0), Vec3(-24, 0, 0));
    auto body = crate.get<Rigidbody>();
    body->use_gravity = false;
    body->freeze_rotation = true;
    // A slow push of 0.1 brings the box firmly onto the slope during the five steps before
    // counting starts.
    body->set_velocity(Vec3(0, -0.1f, 0));
    pw.steps(5);
    int untouched = 0;
    for (int i = 0; i < 200; ++i) {
        // Resetting the velocity before each step keeps leftover motion from the solver from
        // carrying the box away, so a missing report can only come from how contacts are found.
        body->set_velocity(Vec3(0));
        log->contacts.clear();
        pw.steps(1);
        if (log->contacts.empty()) ++untouched;
    }
    EXPECT_EQ(untouched, 0) << "steps without a contact report";
}

TEST_F(DroppedBox, ContactNormalsOnASlopeFaceTheBody) {
    add_mesh(world, "Slope", MeshShape::ramp, Vec3(10, 1, 10), 20.0f, Vec3(0, -2, 0));
    // Set down flat on the 20 degree slope (turned to match it), where friction holds it.
    const float y = -2.0f + 5.0f * std::tan(20.0f * platform::k_deg_to_rad) + 0.55f;
    drop(Vec3(0, y, 0), Vec3(-20, 0, 0));
    pw.steps(20);
    log->contacts.clear();
    log->points.clear();
    pw.steps(1);
    ASSERT_EQ(log->contacts.size(), 1u);
    const float s = std::sin(20.0f * platform::k_deg_to_rad);
    const float c = std::cos(20.0f * platform::k_deg_to_rad);
    // The normal points from the slope to the body, about (0, 0.940, -0.342). Its z is negative
    // because the ramp rises toward +z.
    for (const ContactPoint& p : log->points[0]) expect_near(p.normal, Vec3(0, c, -s), 2e-3f, "normal");
}

TEST_F(DroppedBox, SettingVelocityWakesARestingBody) {
    add_ground(world);
    drop(Vec3(0, 0.5f, 0));
    pw.steps(200);  // long enough to fall asleep
    const float rest = crate.position().y;
    crate.get<Rigidbody>()->set_velocity(Vec3(0, 4, 0));
    // The new velocity reads back at once, before any step has run.
    EXPECT_EQ(crate.get<Rigidbody>()->velocity(), Vec3(0, 4, 0));
    pw.steps(1);
    // One step at speed 4 lifts the crate by nearly 0.08, so 0.05 leaves room for gravity. A body
    // still asleep would not rise at all.
    EXPECT_GT(crate.position().y, rest + 0.05f);
}

TEST_F(DroppedBox, MovedBodyIsTeleportedAndKeepsItsVelocity) {
    drop(Vec3(0, 10, 0));
    auto body = crate.get<Rigidbody>();
    // Nothing lies below the crate in this test; without gravity the expected path is a straight
    // line.
    body->use_gravity = false;
    body->set_velocity(Vec3(1, 0, 0));
    pw.steps(10);
    EXPECT_NEAR(crate.position().x, 0.2f, 1e-4f);
    crate.set_position(Vec3(5, 10, 0));
    pw.steps(10);
    // Ten steps at speed 1 cover 0.2, counted from the new place. If the jump itself were turned
    // into speed, the crate would end far beyond 5.2.
    EXPECT_NEAR(crate.position().x, 5.2f, 1e-4f);
    EXPECT_NEAR(crate.position().y, 10.0f, 1e-5f);
}

TEST_F(PhysicsTest, KinematicBodyFollowsItsTransformAndPushesNothingAway) {
    ObjectRef platform_object = add_box(world, "Lift", Vec3(0, 0, 0), Vec3(4, 0.5f, 4));
    auto body = platform_object.add<Rigidbody>();
    body->is_kinematic = true;
    // A kinematic body keeps and returns the velocity it is given, but the steps do not move it by
    // that velocity.
    body->set_velocity(Vec3(0, 1, 0));
    pw.start();
    pw.steps(5);
    EXPECT_EQ(platform_object.position(), Vec3(0, 0, 0));
    EXPECT_EQ(body->velocity(), Vec3(0, 1, 0));
    platform_object.set_position(Vec3(0, 3, 0));
    // The lift's top is now at 3.25, which the ray meets after 6.75. At the old place the top was
    // 9.75 away, beyond the ray's length, so a hit proves the move was seen without a step.
    EXPECT_TRUE(physics.raycast(Vec3(0, 10, 0), Vec3(0, -1, 0), 6.9f));
}

TEST_F(PhysicsTest, BodyMadeOfChildCollidersReportsWhichChildTouched) {
    add_ground(world);
    ObjectRef dumbbell = world.create_object("Dumbbell");
    dumbbell.set_position(Vec3(0, 0.5f, 0));
    // Only the box stands on the ground while the sphere hangs out to one side, so a body free to
    // turn could tip over.
    dumbbell.add<Rigidbody>()->freeze_rotation = true;
    Recorder& log = *dumbbell.add<Recorder>();
    ObjectRef left = add_box(world, "Left", Vec3(-1, 0.5f, 0), Vec3(1));
    left.set_parent(dumbbell);
    ObjectRef right = add_sphere(world, "Right", Vec3(1, 1.5f, 0), 0.5f);
    right.set_parent(dumbbell);
    pw.start();
    pw.steps(60);
    log.contacts.clear();
    pw.steps(1);
    // Only the box rests on the ground; the sphere hangs above it.
    ASSERT_EQ(log.contacts.size(), 1u);
    // In a report `collider` is the body's own part that touched, while `object` is the other
    // side.
    EXPECT_EQ(log.contacts[0].collider.handle(), left.get<Collider>().handle());
    EXPECT_NEAR(dumbbell.position().y, 0.5f, 0.02f);
    // Rays tell the two children apart as well.
    RaycastHit hit;
    ASSERT_TRUE(physics.raycast(Vec3(1, 5, 0), Vec3(0, -1, 0), 10, &hit));
    // A ray's hit names the child that holds the collider, not the parent that holds the body.
    EXPECT_EQ(hit.object().name(), "Right");
    ASSERT_TRUE(physics.raycast(Vec3(-1, 5, 0), Vec3(0, -1, 0), 10, &hit));
    EXPECT_EQ(hit.object().name(), "Left");
}

// A body sliding down a ramp crosses the edge its two triangles share. Contacts near that edge must keep
// the ramp's own normal, not one leaning across the edge, or the body is pushed sideways there.
struct EdgeCase {
    const char* name;
    float angle;  // of the ramp, degrees
    bool capsule;  // an upright capsule (the kit character's shape), else a box turned to the slope
    float x;       // where across the ramp it starts
    // GoogleTest calls this to print the parameter; otherwise it would show the struct as raw
    // bytes.
    friend void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }
};

class PhysicsInternalEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(PhysicsInternalEdge, BodySlidingAcrossTheSharedEdgeOfARampGoesStraightDown) {
    const EdgeCase& c = GetParam();
    PhysicsWorld pw;
    World& world = *pw.world;
    // 8 wide, 12 long, rising toward +z; its diagonal runs from (-4, -6) to (4, 6) across the ramp.
    const float slope = std::tan(c.angle * platform::k_deg_to_rad);
    // Lowering the ramp by 6 x slope puts its surface at y = 0 over z = 0. The surface height is
    // then simply z x slope, which the start positions below use.
    add_mesh(world, "Ramp", MeshShape::ramp, Vec3(8, 1, 12), c.angle, Vec3(0, -6.0f * slope, 0));
    // The diagonal satisfies x = z x 4 / 6, so a body at x = 1 crosses it at z = 1.5 and one at x
    // = -1 at z = -1.5. Starting at 4 and stopping at -4 takes in both crossings.
    const float z = 4.0f;
    // A small gap above the slope, so the body lands on it instead of starting in overlap and
    // being pushed out.
    const float lift = 0.02f;
    ObjectRef body_object;
    if (c.capsule) {
        body_object = world.create_object("Body");
        auto capsule = body_object.add<platform::CapsuleCollider>();
        capsule->radius = 0.4f;
        capsule->height = 2.0f;
        capsule->center = Vec3(0, 1, 0);
        // The capsule's lowest point touches the slope where the slope is highest under it.
        const float touch = z * slope + 0.4f / std::cos(c.angle * platform::k_deg_to_rad) - 0.4f;
        body_object.set_position(Vec3(c.x, touch + lift, z));
    } else {
        body_object = add_box(world, "Body", Vec3(c.x, 0, z), Vec3(1, 1, 1));
        // The turn about x is negative so that the box's underside lies parallel to a slope rising
        // toward +z.
        body_object.set_euler_angles(Vec3(-c.angle, 0, 0));
        body_object.set_position(Vec3(c.x, z * slope + 0.5f / std::cos(c.angle * platform::k_deg_to_rad) + lift, z));
    }
    body_object.add<Rigidbody>()->freeze_rotation = true;
    pw.start();
    float widest = 0.0f;
    int steps = 0;
    // The run ends well before the low edge at z = -6. The limit of 300 steps, six seconds, turns
    // a body that gets stuck into a failure instead of an endless loop.
    while (body_object.position().z > -4.0f && steps < 300) {
        pw.steps(1);
        // Keeps the largest drift of the whole way, so a push at the edge that later evens out is
        // still caught.
        widest = std::max(widest, std::fabs(body_object.position().x - c.x));
        ++steps;
    }
    ASSERT_LT(steps, 300) << "slid down";
    EXPECT_LT(widest, 0.005f) << "drifted sideways";
}

// The last argument makes each case's name part of the test name, so names may hold only letters,
// digits and underscores, and no two may be the same.
INSTANTIATE_TEST_SUITE_P(Cases, PhysicsInternalEdge,
                         ::testing::Values(EdgeCase{"CapsuleLeftOfTheEdge", 40.0f, true, 1.0f},
                                           EdgeCase{"CapsuleRightOfTheEdge", 40.0f, true, -1.0f},
                                           EdgeCase{"CapsuleOnAThirtyDegreeRamp", 30.0f, true, 1.0f},
                                           EdgeCase{"BoxLeftOfTheEdge", 40.0f, false, 1.0f},
                                           EdgeCase{"BoxRightOfTheEdge", 40.0f, false, -1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------- Determinism

uint64_t mix(uint64_t h, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (h ^ bits) * 1099511628211ull;
}

uint64_t mix(uint64_t h, Vec3 v) { return mix(mix(mix(h, v.x), v.y), v.z); }

// Walks a mover around in a circle every fixed step.
class Circler : public Component {
public:
    int step = 0;
    void fixed_update() override {
        ++step;
        // The angle comes from the step count and not from a clock, so each run takes the same
        // path. At 0.05 radians a step a full circle takes about 126 steps, and moves of 0.1 give
        // a radius of about 2. The constant downward part keeps the mover pressed to the terrain.
        const float a = 0.05f * static_cast<float>(step);
        object().get<platform::CharacterController>()->move(Vec3(std::cos(a) * 0.1f, -0.2f, std::sin(a) * 0.1f));
    }
};

// Builds a complete world of its own, runs it for 500 steps and folds the final state into one
// number. Nothing is kept between calls, so equal results mean the simulation itself repeats.
uint64_t run_world() {
    PhysicsWorld pw;
    pw.types.add<Recorder>("Recorder");
    pw.types.add<Circler>("Circler");
    platform::World& world = *pw.world;
    const Vec3 start = testing_support::build_kit_terrain(world);
    std::vector<ObjectRef> bodies;
    for (int i = 0; i < 12; ++i) {
        // Four columns 1.7 apart and three layers 1.2 apart, with z shifted by i % 3 so the stacks
        // lean and tumble. For i = 7 this gives (-0.9, 4.2, -1.7).
        const Vec3 at(-6.0f + static_cast<float>(i % 4) * 1.7f, 3.0f + static_cast<float>(i / 4) * 1.2f,
                      -2.0f + 0.3f * static_cast<float>(i % 3));
        ObjectRef o = i % 2 == 0 ? add_box(world, "Box", at, Vec3(0.8f)) : add_sphere(world, "Ball", at, 0.4f);
        // Tilt and mass grow with i, up to 77 degrees and 3.75, so the bodies collide unevenly and
        // a change in solving order is likely to show in the result.
        o.set_euler_angles(Vec3(7.0f * static_cast<float>(i), 0, 0));
        o.add<Rigidbody>()->mass = 1.0f + 0.25f * static_cast<float>(i);
        o.add<Recorder>();
        bodies.push_back(o);
    }
    ObjectRef mover = testing_support::add_mover(world, "Hero", start);
    mover.add<Circler>();
    ObjectRef sweep = add_box(world, "Sweep", Vec3(-10, 1, -3), Vec3(1, 2, 6), true);
    Recorder& sweep_log = *sweep.add<Recorder>();
    pw.start();
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < 500; ++i) {
        // The trigger crosses from x = -10 to about 9.96 and passes through the area of the
        // bodies, so the number of entries also depends on where they are.
        sweep.set_position(Vec3(-10.0f + 0.04f * static_cast<float>(i), 1, -3));
        pw.steps(1);
    }
    // The bodies are hashed in creation order, kept in `bodies`. Both runs must use the same
    // order, or equal worlds would give different numbers.
    for (ObjectRef o : bodies) {
        h = mix(h, o.position());
        // The rotation is hashed through its effect on a fixed vector with three different
        // components, which gives three floats to mix.
        h = mix(h, o.rotation() * Vec3(1, 2, 3));
        h = mix(h, o.get<Rigidbody>()->velocity());
        // The count covers all 500 steps, so a contact that came or went along the way shows up
        // even when the final positions agree. Counts of this size convert to float exactly.
        h = mix(h, static_cast<float>(o.get<Recorder>()->contacts.size()));
    }
    h = mix(h, mover.position());
    h = mix(h, mover.get<platform::CharacterController>()->velocity());
    h = mix(h, static_cast<float>(sweep_log.triggers.size()));
    return h;
}

TEST(PhysicsDeterminism, SameSceneGivesBitIdenticalResultsAfter500Steps) {
    const uint64_t first = run_world();
    const uint64_t second = run_world();
    // The runs are compared with each other and not with a stored number, so a deliberate change
    // to the simulation does not break this test. There is no tolerance: one differing bit is
    // enough to fail.
    EXPECT_EQ(first, second);
}

}  // namespace
