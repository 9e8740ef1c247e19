#pragma once
// Physics: colliders, rigid bodies, the character mover, ray and line casts, trigger and contact reports.
//
// Sections:
//   Values         bounds, cast hits, contact points, collision flags
//   Components     Collider and its shapes, Rigidbody, CharacterController (the mover)
//   Reports        TriggerContact, CollisionContact, ControllerHit
//   Service        Physics: the fixed step, casts, the mover's move
//
// Components register themselves with the world's Physics service while they are enabled on an active
// object; game code holds them through Ref<T> and never sees anything of the simulation behind them.
// A collider belongs to the rigid body on its own object or on its nearest ancestor; trigger and contact
// reports go to every component of the collider's own object and of that body's object, enabled or not,
// as messages do.

#include "platform/math.h"
#include "platform/scene.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

class Physics;
class Rigidbody;

// ---------------------------------------------------------------------------------------------- Values

// Every one of the 32 layers.
constexpr uint32_t k_all_layers = 0xffffffffu;

// An axis-aligned box in world space.
struct Bounds {
    Vec3 min{0.0f};
    Vec3 max{0.0f};
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 size() const { return max - min; }
    Vec3 extents() const { return (max - min) * 0.5f; }
};

// Which sides of the mover touched something during its last move.
enum CollisionFlags : uint8_t {
    k_collided_none = 0,
    k_collided_sides = 1,
    k_collided_above = 2,
    k_collided_below = 4,
};

// -------------------------------------------------------------------------------------------- Components

enum class ColliderKind : uint8_t { box, sphere, capsule, mesh, controller };

// Base of every collider. `center` is in the object's local space.
class Collider : public Component {
public:
    static constexpr bool behaviour = false;
    Vec3 center{0.0f};
    bool is_trigger = false;

    // Which shape this is.
    virtual ColliderKind kind() const = 0;
    // World-space bounding box of the collider as its object is placed now.
    virtual Bounds bounds() const = 0;
    // The rigid body on this object or on its nearest ancestor; null when there is none.
    Ref<Rigidbody> attached_rigidbody() const;

    void on_enable() override;
    void on_disable() override;
};

// A box of `size` (local units) around `center`.
class BoxCollider : public Collider {
public:
    Vec3 size{1.0f, 1.0f, 1.0f};

    ColliderKind kind() const override { return ColliderKind::box; }
    Bounds bounds() const override;
    static void describe(TypeBuilder<BoxCollider>& t);
};

// A sphere; the radius scales with the largest axis of the object's scale.
class SphereCollider : public Collider {
public:
    float radius = 0.5f;

    ColliderKind kind() const override { return ColliderKind::sphere; }
    Bounds bounds() const override;
    static void describe(TypeBuilder<SphereCollider>& t);
};

// A capsule along the object's up axis; `height` is the whole length including both caps.
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;

    ColliderKind kind() const override { return ColliderKind::capsule; }
    Bounds bounds() const override;
    static void describe(TypeBuilder<CapsuleCollider>& t);
};

// The built-in static meshes. All lie in the object's local space around `center`:
//   plane     a flat square size.x by size.z at height 0, facing up;
//   ramp      a slope of `angle` degrees, size.x wide, rising toward +z over a run of size.z from height 0;
//   groove    a V along the x axis: two slopes of `angle` degrees meeting at height 0, size.x long,
//             size.z across (so the lines along the rims have normals of opposite z);
//   step      a floor at height 0 for z < 0 and a floor at height size.y for z >= 0, joined by a wall
//             at z = 0 facing -z; size.x wide and size.z deep;
//   triangles the given `vertices`, three indices per triangle in `triangles`.
enum class MeshShape : uint8_t { plane, ramp, groove, step, triangles };

// Static geometry made of triangles; hit from either side. The geometry is read when the collider is
// enabled; later moves, turns and scaling of its object are followed.
class MeshCollider : public Collider {
public:
    MeshShape shape = MeshShape::plane;
    Vec3 size{10.0f, 1.0f, 10.0f};
    float angle = 30.0f;
    std::vector<Vec3> vertices;
    std::vector<int> triangles;

    ColliderKind kind() const override { return ColliderKind::mesh; }
    // The object's placement applied to the corners of the local box around the triangles.
    Bounds bounds() const override;
    static void describe(TypeBuilder<MeshCollider>& t);
    // The triangles in local space (three corners each), as the collider builds them.
    void build_triangles(std::vector<Vec3>& out) const;
};

// A rigid body. Dynamic bodies are moved by the simulation and write their object's placement after each
// step; kinematic bodies follow their object's transform. Colliders on the object and its descendants
// (up to a nearer body) are its shape; its centre of mass is the object's origin.
class Rigidbody : public Component {
public:
    static constexpr bool behaviour = false;
    float mass = 1.0f;
    bool is_kinematic = false;
    bool use_gravity = true;
    bool freeze_rotation = false;

    // World-space velocity in units per second.
    Vec3 velocity() const;
    // Sets the velocity and wakes the body.
    void set_velocity(Vec3 velocity);

    void on_enable() override;
    void on_disable() override;
    static void describe(TypeBuilder<Rigidbody>& t);

private:
    friend class Physics;
    Vec3 velocity_{0.0f};  // held while the body is not simulated (kinematic, or not yet placed)
};

// The character mover: an upright capsule moved only by `move`. It counts as its object's collider.
class CharacterController : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    float slope_limit = 45.0f;   // degrees; steeper surfaces are walls to it
    float step_offset = 0.3f;    // ledges up to this height are stepped onto
    float skin_width = 0.08f;    // the gap it keeps to what it touches

    ColliderKind kind() const override { return ColliderKind::controller; }
    Bounds bounds() const override;
    static void describe(TypeBuilder<CharacterController>& t);

    // Moves by a world displacement with collide-and-slide. Every hit is reported to the components of
    // the object (on_controller_collider_hit) before this returns. Does nothing while disabled.
    CollisionFlags move(Vec3 displacement);
    // Distance moved by the last move over the time step it was made in.
    Vec3 velocity() const { return velocity_; }
    // True when the last move touched something below.
    bool is_grounded() const { return (flags_ & k_collided_below) != 0; }
    // The sides touched during the last move.
    CollisionFlags collision_flags() const { return flags_; }

private:
    friend class Physics;
    Vec3 velocity_{0.0f};
    CollisionFlags flags_ = k_collided_none;
    bool standing_ = false;  // the last move ended on a walkable surface: steps may be climbed
};

// Registers the component types under their scene names ("BoxCollider", "SphereCollider",
// "CapsuleCollider", "MeshCollider", "Rigidbody", "CharacterController").
void register_physics_types(TypeRegistry& types);

// ----------------------------------------------------------------------------------------------- Reports

// The nearest hit of a cast. Cleared before every cast: after a miss all fields are zero or null.
struct RaycastHit {
    Vec3 point{0.0f};
    Vec3 normal{0.0f};  // unit length, facing the caster
    float distance = 0.0f;
    Ref<Collider> collider;

    // The hit collider's object (null after a miss).
    ObjectRef object() const { return collider ? collider->object() : ObjectRef(); }
};

// One ray or line cast as it was asked for, kept while casts are recorded (see Physics::record_casts).
struct CastRecord {
    bool line = false;      // a line cast from `from` to `to`; otherwise a ray from `from` along `direction`
    Vec3 from{0.0f};
    Vec3 to{0.0f};
    Vec3 direction{0.0f};   // as given, before it is normalised
    float distance = 0.0f;
    bool with_hit = false;  // a hit record was given
    uint32_t layer_mask = k_all_layers;
};

// A trigger began to touch another collider (or the other way round). Sent to both sides.
struct TriggerContact {
    Ref<Collider> other;  // the other collider
    ObjectRef object;     // the other collider's object

    // Tag of the other collider's object, read now.
    const std::string& tag() const { return object.tag(); }
    bool compare_tag(std::string_view t) const { return object.compare_tag(t); }
};

// One point where two colliders touch.
struct ContactPoint {
    Vec3 point{0.0f};       // on the other collider's surface
    Vec3 normal{0.0f};      // unit length, pointing from the other collider toward this side
    float separation = 0.0f;  // zero or negative (penetration)
};

// The touching points between one of this side's colliders and one other collider after a step.
struct CollisionContact {
    Ref<Collider> collider;  // this side's collider
    Ref<Collider> other;     // the other collider
    ObjectRef object;        // the other collider's object
    std::span<const ContactPoint> points;  // valid during the call only

    const std::string& tag() const { return object.tag(); }
};

// The mover hit something during a move.
struct ControllerHit {
    Ref<CharacterController> controller;
    Ref<Collider> collider;  // what it hit
    ObjectRef object;        // the hit collider's object
    Vec3 point{0.0f};
    Vec3 normal{0.0f};       // unit length, from the surface toward the mover
    Vec3 move_direction{0.0f};  // the direction of the whole move
    float move_length = 0.0f;   // how far the mover had travelled in this move up to the hit
};

// ----------------------------------------------------------------------------------------------- Service

// The physics world of one World. Steps once per fixed step after the fixed-step callbacks, then sends
// trigger-enter and contact reports in order of collider handle. The scene's placements (positions,
// rotations, scales, the hierarchy, layers) are brought into the simulation before every step, cast and
// move, so casts see objects where game code put them; colliders and bodies that were enabled or disabled
// take part at once; changed settings (sizes, centres, trigger and kinematic flags, mass, gravity) are
// taken up before each step and move and on sync().
class Physics : public Service {
public:
    // Gravity of a new physics world, in units per second squared.
    static constexpr float k_default_gravity = -9.81f;
    // Casts are clipped to this length.
    static constexpr float k_max_cast_distance = 1.0e6f;

    explicit Physics(World& world);
    ~Physics() override;
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // Casts a ray from `origin` along `direction` (normalised here) over `distance`. True when a collider
    // on a layer of `layer_mask` lies on it; `hit` (when given) is cleared first and then gets the nearest
    // hit. Triggers count; a collider that contains the origin does not; a zero direction hits nothing.
    bool raycast(Vec3 origin, Vec3 direction, float distance, RaycastHit* hit = nullptr,
                 uint32_t layer_mask = k_all_layers);
    // Casts along the segment from `from` to `to`, as raycast does.
    bool linecast(Vec3 from, Vec3 to, RaycastHit* hit = nullptr, uint32_t layer_mask = k_all_layers);

    // While `out` is set, every later raycast and linecast is appended to it as it was asked for, so a
    // test can check which casts a component made and a benchmark can replay them; null stops it.
    void record_casts(std::vector<CastRecord>* out);

    // Gravity applied to dynamic bodies that use it.
    Vec3 gravity() const;
    void set_gravity(Vec3 gravity);

    // Adds a line to this frame's debug draw list (a no-op without a log service).
    void draw_line(Vec3 from, Vec3 to, Color color);
    // Draws every collider's outline into the debug draw list once per frame while on.
    void set_debug_draw(bool on);
    bool debug_draw() const;

    // Brings the simulation fully up to date with the scene: new and removed components, placements and
    // settings. Done before every step and move; callable by tools and benchmarks.
    void sync();
    // The simulation library's own closest-hit ray test on the state as last synced, with none of our
    // filtering: the baseline the cast benchmark compares against.
    bool baseline_ray_test(Vec3 from, Vec3 to, Vec3* point = nullptr) const;
    // Number of collision objects in the simulation (colliders placed on their own plus bodies).
    int simulated_object_count() const;

    // Service hooks.
    void after_fixed_step(World& world, float step) override;
    void gui_passes(World& world) override;
    void on_component_destroyed(World& world, Component& component) override;
    void on_scene_unload(World& world) override;

    // Component plumbing: called by the components' own hooks and methods.
    void attach(Collider& collider);
    void detach(Collider& collider);
    void attach(Rigidbody& body);
    void detach(Rigidbody& body);
    Vec3 body_velocity(const Rigidbody& body) const;
    void set_body_velocity(Rigidbody& body, Vec3 velocity);
    CollisionFlags move(CharacterController& controller, Vec3 displacement);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Scene files name the mesh shapes "plane", "ramp", "groove", "step" and "triangles".
template <>
struct FieldCodec<MeshShape> {
    static std::string kind() { return "string"; }
    static void read(MeshShape& out, const nlohmann::json& v, LoadContext& ctx);
};

}  // namespace platform
