#pragma once
// A world with a physics service, and builders for the physics fixtures: flat ground, slopes, grooves,
// steps, ledges, low ceilings, trigger boxes, movers, and the kit terrain of the cast benchmark.
// Header-only, so that engine tests and benchmarks can both use it.

#include "common/test_world.h"
#include "platform/physics.h"
#include "platform/scene.h"

#include <memory>
#include <string_view>

namespace testing_support {

// A bare world (see TestWorld) with the physics types registered and a Physics service taking part in
// the frame.
struct PhysicsWorld : TestWorld {
    std::unique_ptr<platform::Physics> physics;

    PhysicsWorld();
    // Runs the start callbacks (a frame of zero seconds: no fixed step).
    void start();
    // Runs n fixed steps: fixed-step callbacks, the physics step and its reports.
    void steps(int n);
};

// A built-in mesh collider on a new object at `position`, turned by Euler angles (degrees).
platform::ObjectRef add_mesh(platform::World& world, std::string_view name, platform::MeshShape shape,
                             platform::Vec3 size, float angle = 0.0f, platform::Vec3 position = {},
                             platform::Vec3 euler = {});
// Flat ground: a 40 x 40 plane at height `y`.
platform::ObjectRef add_ground(platform::World& world, float y = 0.0f);
// A box collider of `size` on a new object at `position`.
platform::ObjectRef add_box(platform::World& world, std::string_view name, platform::Vec3 position,
                            platform::Vec3 size, bool trigger = false);
// A sphere collider on a new object at `position`.
platform::ObjectRef add_sphere(platform::World& world, std::string_view name, platform::Vec3 position,
                               float radius, bool trigger = false);
// A character mover (height 2, radius 0.5, centre (0, 1, 0), so the object's origin is at its feet).
platform::ObjectRef add_mover(platform::World& world, std::string_view name, platform::Vec3 feet);

// The kit's demo terrain: ground, walkable and steep ramps, a V-groove, steps, a ledge, crates and a
// low ceiling. Returns where the character stands.
platform::Vec3 build_kit_terrain(platform::World& world);

// ------------------------------------------------------------------------------------- Definitions

using platform::MeshShape;
using platform::ObjectRef;
using platform::Vec3;
using platform::World;



inline PhysicsWorld::PhysicsWorld() {
    platform::register_physics_types(types);
    physics = std::make_unique<platform::Physics>(*world);
    world->services().physics = physics.get();
    world->add_service(physics.get());
}

inline void PhysicsWorld::start() { world->frame(0.0); }

inline void PhysicsWorld::steps(int n) { world->step_fixed_for_tests(n); }

inline ObjectRef add_mesh(World& world, std::string_view name, MeshShape shape, Vec3 size, float angle, Vec3 position,
                   Vec3 euler) {
    ObjectRef o = world.create_object(name);
    o.set_position(position);
    o.set_euler_angles(euler);
    auto mesh = o.add<platform::MeshCollider>();
    mesh->shape = shape;
    mesh->size = size;
    mesh->angle = angle;
    return o;
}

inline ObjectRef add_ground(World& world, float y) {
    return add_mesh(world, "Ground", MeshShape::plane, Vec3(40.0f, 1.0f, 40.0f), 0.0f, Vec3(0.0f, y, 0.0f));
}

inline ObjectRef add_box(World& world, std::string_view name, Vec3 position, Vec3 size, bool trigger) {
    ObjectRef o = world.create_object(name);
    o.set_position(position);
    auto box = o.add<platform::BoxCollider>();
    box->size = size;
    box->is_trigger = trigger;
    return o;
}

inline ObjectRef add_sphere(World& world, std::string_view name, Vec3 position, float radius, bool trigger) {
    ObjectRef o = world.create_object(name);
    o.set_position(position);
    auto sphere = o.add<platform::SphereCollider>();
    sphere->radius = radius;
    sphere->is_trigger = trigger;
    return o;
}

inline ObjectRef add_mover(World& world, std::string_view name, Vec3 feet) {
    ObjectRef o = world.create_object(name);
    o.set_position(feet);
    auto mover = o.add<platform::CharacterController>();
    mover->center = Vec3(0.0f, 1.0f, 0.0f);
    return o;
}

inline Vec3 build_kit_terrain(World& world) {
    ObjectRef root = world.create_object("Terrain");
    auto under = [&](ObjectRef o) {
        o.set_parent(root);
        return o;
    };
    under(add_mesh(world, "Ground", MeshShape::plane, Vec3(80.0f, 1.0f, 80.0f)));
    under(add_mesh(world, "Ramp20", MeshShape::ramp, Vec3(4.0f, 1.0f, 6.0f), 20.0f, Vec3(-8.0f, 0.0f, 6.0f)));
    under(add_mesh(world, "Ramp40", MeshShape::ramp, Vec3(4.0f, 1.0f, 4.0f), 40.0f, Vec3(-3.0f, 0.0f, 6.0f)));
    under(add_mesh(world, "Ramp60", MeshShape::ramp, Vec3(4.0f, 1.0f, 3.0f), 60.0f, Vec3(2.0f, 0.0f, 6.0f)));
    under(add_mesh(world, "GrooveX", MeshShape::groove, Vec3(8.0f, 1.0f, 4.0f), 50.0f, Vec3(8.0f, 0.01f, 0.0f)));
    under(add_mesh(world, "GrooveZ", MeshShape::groove, Vec3(8.0f, 1.0f, 4.0f), 50.0f, Vec3(14.0f, 0.01f, 0.0f),
                   Vec3(0.0f, 90.0f, 0.0f)));
    under(add_mesh(world, "Step15", MeshShape::step, Vec3(3.0f, 0.15f, 4.0f), 0.0f, Vec3(-8.0f, 0.0f, -6.0f)));
    under(add_mesh(world, "Step50", MeshShape::step, Vec3(3.0f, 0.5f, 4.0f), 0.0f, Vec3(-4.0f, 0.0f, -6.0f)));
    under(add_mesh(world, "Ledge", MeshShape::step, Vec3(3.0f, 2.0f, 4.0f), 0.0f, Vec3(0.0f, 0.0f, -6.0f)));
    for (int i = 0; i < 6; ++i) {
        under(add_box(world, "Crate", Vec3(4.0f + 1.5f * static_cast<float>(i), 0.5f, -6.0f), Vec3(1.0f)));
    }
    under(add_box(world, "Ceiling", Vec3(-14.0f, 2.6f, 0.0f), Vec3(4.0f, 0.4f, 4.0f)));
    under(add_box(world, "Wall", Vec3(0.0f, 1.5f, -12.0f), Vec3(20.0f, 3.0f, 0.5f)));
    under(add_sphere(world, "Boulder", Vec3(-12.0f, 1.0f, -8.0f), 1.0f));
    under(add_box(world, "Checkpoint", Vec3(12.0f, 1.0f, -8.0f), Vec3(2.0f), true));
    return Vec3(-3.0f, 0.0f, 2.5f);
}

}  // namespace testing_support
