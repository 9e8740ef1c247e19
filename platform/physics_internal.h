// Private to the physics sources: Bullet's world and the records the service keeps, shared by the files
// that implement `Physics` on Bullet. Bullet's types stay in these files; the rest of the engine sees
// components and handles.
//
// Files:
//   physics_internal.h     glm and Bullet values, records, the Impl declaration, the ray callback
//   physics_world.cpp      the Bullet world, records by handle
//   physics_shapes.cpp     building and resizing Bullet shapes, mesh geometry
//   physics_structure.cpp  which Bullet objects exist: standalone colliders, bodies with their compound shapes
//   physics_sync.cpp       the scene's placements and sizes brought into Bullet
//   physics_casts.cpp      rays and lines with layer masks
//   physics_step.cpp       the fixed step, write-back of dynamic bodies, trigger and contact reports
//   physics_mover.cpp      the character mover: penetration recovery, up, side and down passes, hit reports
//   physics.cpp            Physics's public functions
//   physics_components.cpp component methods, bounds, scene fields and registration
//
// Records are kept sorted by component handle, and everything that adds objects to Bullet, walks them or
// reports about them does so in that order, so a run is the same run after run.

#pragma once

#include "platform/physics.h"

#include "platform/log.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace platform {

namespace physics_detail {

// ------------------------------------------------------------------------------------------ Conversions

inline btVector3 to_bt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 to_vec(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline btQuaternion to_bt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat to_quat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform to_bt(Vec3 position, Quat rotation) { return btTransform(to_bt(rotation), to_bt(position)); }

inline Vec3 abs3(Vec3 v) { return Vec3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }
inline float max_abs(Vec3 v) { return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z))); }

inline constexpr float k_tiny = 1e-6f;
inline constexpr float k_inside_tolerance = 1e-5f;
inline constexpr int k_slide_iterations = 5;
inline constexpr int k_recover_iterations = 4;
inline constexpr int k_max_move_hits = 12;

// userIndex of a Bullet object: what its user pointer is.
inline constexpr int k_owner_collider = 0;
inline constexpr int k_owner_body = 1;
// userIndex2 bits: what makes a broadphase pair worth a narrowphase test.
inline constexpr int k_flag_trigger = 1;
inline constexpr int k_flag_dynamic = 2;

// Scaled sizes of a primitive in world units.
struct Dims {
    Vec3 half{0.0f};       // box
    float radius = 0.0f;   // sphere, capsule
    float segment = 0.0f;  // capsule: half the length of the axis between the cap centres
    bool operator==(const Dims&) const = default;
};

// -------------------------------------------------------------------------------------------- Records

struct BodyRecord;

// The bits of an object's local placement, compared as a block: a sync looks at every node before
// every cast, so this test is kept cheap (a changed sign of zero merely counts as a move).
struct LocalKey {
    std::array<uint32_t, 10> bits{};
    static LocalKey of(const ObjectData& d) {
        LocalKey k;
        std::memcpy(&k.bits[0], &d.local_position, sizeof(Vec3));
        std::memcpy(&k.bits[3], &d.local_rotation, sizeof(Quat));
        std::memcpy(&k.bits[7], &d.local_scale, sizeof(Vec3));
        return k;
    }
    // Read straight from the object, without a copy.
    bool same(const ObjectData& d) const {
        return std::memcmp(&d.local_position, &bits[0], sizeof(Vec3)) == 0 &&
               std::memcmp(&d.local_rotation, &bits[3], sizeof(Quat)) == 0 &&
               std::memcmp(&d.local_scale, &bits[7], sizeof(Vec3)) == 0;
    }
};
static_assert(sizeof(Vec3) == 12 && sizeof(Quat) == 16);

// A scene object whose placement colliders or bodies depend on; parents come before their children.
struct Node {
    Handle object;
    int parent = -1;
    Handle parent_handle;
    LocalKey key;  // local placement as last seen
    // Derived world placement.
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 scale{1.0f};
    glm::mat3 basis{1.0f};  // rotation and scale of every level
    int layer = 0;
    uint64_t stamp = 0;  // the sync in which the world placement last changed; 0 before the first
};

struct ColliderRecord {
    Collider* collider = nullptr;
    Handle handle;
    Handle object;
    ColliderKind kind = ColliderKind::box;
    int node = -1;
    bool trigger = false;  // as placed in Bullet
    bool placed = false;   // in Bullet, on its own or in a body's compound
    Vec3 center{0.0f};     // as placed
    Vec3 scale{1.0f};      // object scale the shape was sized for
    Dims dims;             // as placed
    // Mesh geometry, kept alive for Bullet's triangle arrays (declared before the shapes that use it, so
    // that it goes after them).
    std::vector<btScalar> mesh_vertices;
    std::vector<int> mesh_indices;
    std::unique_ptr<btTriangleIndexVertexArray> mesh_array;
    std::unique_ptr<btTriangleInfoMap> mesh_edges;  // the angles at the edges its triangles share
    std::unique_ptr<btBvhTriangleMeshShape> mesh_base;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> bt;  // own Bullet object while standalone
    BodyRecord* body = nullptr;             // the body whose compound holds it
    int child = -1;                         // its index in that compound
    BodyRecord* wanted_body = nullptr;      // worked out by the structure pass
};

struct BodyRecord {
    Rigidbody* rigidbody = nullptr;
    Vec3 angular_velocity{0.0f};  // kept while the Bullet body is out of the world
    Handle handle;
    Handle object;
    int node = -1;
    bool dynamic = false;  // simulated by Bullet (not kinematic)
    bool rebuild = true;   // compound or Bullet body to be made again
    float mass = 1.0f;
    bool use_gravity = true;
    bool freeze_rotation = false;
    std::vector<ColliderRecord*> members;  // compound children, in handle order
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    std::unique_ptr<btRigidBody> bt;
    bool in_world = false;
};

struct TouchPair {
    Handle a;
    Handle b;
    bool operator==(const TouchPair&) const = default;
    bool operator<(const TouchPair& o) const { return a < o.a || (a == o.a && b < o.b); }
};

struct ContactEvent {
    Handle self;
    Handle other;
    uint32_t sequence = 0;
    ContactPoint point;
    bool operator<(const ContactEvent& o) const {
        if (!(self == o.self)) return self < o.self;
        if (!(other == o.other)) return other < o.other;
        return sequence < o.sequence;
    }
};

struct MoveHit {
    Handle collider;
    Vec3 point{0.0f};
    Vec3 normal{0.0f};
    float travelled = 0.0f;
};

// One try at a move: where it ends and what it touched.
struct MoveAttempt {
    Vec3 position{0.0f};
    uint8_t flags = 0;
    bool rejected = false;
    bool standing = false;  // ended on a walkable surface
    float travelled = 0.0f;
    int hit_count = 0;
    std::array<MoveHit, k_max_move_hits> hits;
};

struct SweepHit {
    bool hit = false;
    float fraction = 1.0f;
    Vec3 point{0.0f};
    Vec3 normal{0.0f};
    ColliderRecord* collider = nullptr;
};

inline bool is_primitive(ColliderKind k) {
    return k == ColliderKind::box || k == ColliderKind::sphere || k == ColliderKind::capsule;
}

// Only pairs involving a trigger or a dynamic body need Bullet's narrowphase.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
        return ((a->getUserIndex2() | b->getUserIndex2()) & (k_flag_trigger | k_flag_dynamic)) != 0;
    }
};

// Forwards Bullet's debug drawing to the log's debug lines.
class DebugDrawer : public btIDebugDraw {
public:
    Log* log = nullptr;
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override {
        if (log != nullptr) log->draw_line(to_vec(from), to_vec(to), Color{color.x(), color.y(), color.z(), 1.0f});
    }
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int mode) override { mode_ = mode; }
    int getDebugMode() const override { return mode_; }

private:
    int mode_ = DBG_DrawWireframe;
};

}  // namespace physics_detail

// The physics sources name these without the namespace.
using namespace physics_detail;

// ----------------------------------------------------------------------------------------------- Impl

struct Physics::Impl {
    explicit Impl(World& w);
    ~Impl();

    World& world;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &configuration};
    PairFilter pair_filter;
    DebugDrawer debug_drawer;
    bool debug_draw = false;
    std::vector<CastRecord>* cast_records = nullptr;  // casts are appended here while set

    std::vector<std::unique_ptr<ColliderRecord>> colliders;  // sorted by handle
    std::vector<std::unique_ptr<BodyRecord>> bodies;         // sorted by handle
    std::vector<Node> nodes;
    struct NodeSlot {
        uint32_t generation = 0;
        uint64_t build = 0;
        int index = -1;
    };
    std::vector<NodeSlot> node_slots;  // by object slot index
    uint64_t node_build = 0;
    std::vector<BodyRecord*> body_slots;  // dynamic body by object slot index, during the structure pass
    bool structure_dirty = true;
    uint64_t stamp = 0;

    // Reports of the step.
    std::vector<TouchPair> touching;
    std::vector<TouchPair> touching_now;
    std::vector<TouchPair> began;
    std::vector<ContactEvent> contacts;
    std::vector<ContactPoint> contact_points;

    // Records by handle.
    void remove_collider(Handle h);
    void remove_body_record(Handle h);
    ColliderRecord* find_collider(Handle h) const;
    BodyRecord* find_body(Handle h) const;
    ColliderRecord* resolve(const btCollisionObject* object, int child) const;

    // Shapes.
    Dims wanted_dims(const ColliderRecord& c, Vec3 scale) const;
    std::unique_ptr<btCollisionShape> make_primitive(ColliderKind kind, const Dims& d) const;
    void resize_primitive(ColliderRecord& c, const Dims& d) const;
    bool build_mesh(ColliderRecord& c);
    btTransform shape_world(const ColliderRecord& c, const Node& n) const;
    btTransform placed_world(const ColliderRecord& c) const;
    btTransform child_local(const ColliderRecord& c, const BodyRecord& b) const;
    bool contains(const ColliderRecord& c, Vec3 point) const;

    // Structure.
    void rebuild_structure();
    void rebuild_nodes();
    int node_for(Handle object);
    BodyRecord* nearest_dynamic_body(Handle object);
    void place_standalone(ColliderRecord& c);
    void remove_standalone(ColliderRecord& c);
    void add_body(BodyRecord& b);
    void remove_body(BodyRecord& b);
    void apply_body_params(BodyRecord& b);

    // Sync.
    enum class SyncMode {
        cast,   // placements only
        full,   // placements and settings
        adopt,  // as full, but dynamic bodies take their objects' placements as their own (after a step)
    };
    void prepare(SyncMode mode);
    int update_nodes();
    void sync_records(SyncMode mode);
    bool changed(int node) const { return node >= 0 && nodes[static_cast<size_t>(node)].stamp == stamp; }

    // Casts.
    bool cast(Vec3 origin, Vec3 unit_direction, float length, RaycastHit* hit, uint32_t mask);
    bool in_mask(const ColliderRecord& c, uint32_t mask) const {
        return c.node >= 0 && ((mask >> nodes[static_cast<size_t>(c.node)].layer) & 1u) != 0;
    }

    // Step.
    void step(float dt);
    void write_back();
    void collect_reports();
    void deliver_reports();
    template <class Fn>
    void send_to_side(Handle collider, Fn&& fn);
    template <class Fn>
    void send_to_object(ObjectRef object, Fn& fn);

    // Bullet query callbacks with our filters.
    struct RayCallback;
    struct SweepCallback;
    struct RecoverCallback;

    // Mover.
    CollisionFlags move(CharacterController& cc, Vec3 displacement);
    SweepHit sweep(const ColliderRecord& m, Vec3 from, Vec3 to);
    Vec3 recover(ColliderRecord& m, Vec3 position);
    struct MoveParams {
        float skin = 0.0f;
        float cos_limit = 0.0f;
        float step_offset = 0.0f;
        float radius = 0.0f;
        float segment = 0.0f;
        Vec3 side_direction{0.0f};  // unit horizontal direction of the move, or zero
        float start_lowest = 0.0f;  // the capsule's lowest point when the move began
    };
    enum class Pass { up, side, down };
    void run_passes(ColliderRecord& m, MoveParams& mp, Vec3 start, Vec3 d, bool stepping, MoveAttempt& a);
    void slide(ColliderRecord& m, const MoveParams& mp, Vec3 motion, Pass pass, bool stepping, MoveAttempt& a);
    void record_hit(MoveAttempt& a, const SweepHit& h);
    bool walkable_rim(const ColliderRecord& m, const MoveParams& mp, const SweepHit& h) const;
    void set_mover_transform(ColliderRecord& m, Vec3 centre);
};

// Ray callback of the casts, also used by the mover's probes.
//
// The nearest hit with our filters. Layers are tested one-sided against the mask (Bullet's own test is
// two-sided), and a collider that contains the origin is passed over.
struct Physics::Impl::RayCallback : btCollisionWorld::RayResultCallback {
    RayCallback(const Impl& i, Vec3 o, uint32_t m) : impl(i), origin(o), mask(m) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (obj == ignore || (skip_triggers && (obj->getUserIndex2() & k_flag_trigger) != 0)) return false;
        if (obj->getUserIndex() != k_owner_collider) return true;  // a body: its members are tested one by one
        return impl.in_mask(*static_cast<const ColliderRecord*>(obj->getUserPointer()), mask);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        const int child = r.m_localShapeInfo != nullptr ? r.m_localShapeInfo->m_triangleIndex : -1;
        const ColliderRecord* c = impl.resolve(r.m_collisionObject, child);
        if (c == nullptr || !impl.in_mask(*c, mask) || impl.contains(*c, origin)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        collider = c;
        normal = normal_in_world ? r.m_hitNormalLocal
                                 : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return m_closestHitFraction;
    }

    const Impl& impl;
    Vec3 origin;
    uint32_t mask;
    const btCollisionObject* ignore = nullptr;  // the mover's own probes leave it out
    bool skip_triggers = false;
    const ColliderRecord* collider = nullptr;
    btVector3 normal{0.0f, 0.0f, 0.0f};
};

// Report delivery, shared by the step's reports and the mover's hits.

template <class Fn>
void Physics::Impl::send_to_object(ObjectRef object, Fn& fn) {
    // Index loop: a handler may add components to the object.
    for (size_t i = 0;; ++i) {
        const std::span<const Handle> list = object.components();
        if (i >= list.size()) break;
        if (Component* c = world.component(list[i])) fn(*c);
    }
}

// Calls `fn` on every component of the collider's object and of its rigid body's object.
template <class Fn>
void Physics::Impl::send_to_side(Handle collider, Fn&& fn) {
    const Collider* c = world.component_as<Collider>(collider);
    if (c == nullptr) return;
    const ObjectRef own = c->object();
    send_to_object(own, fn);
    c = world.component_as<Collider>(collider);
    if (c == nullptr) return;
    const Ref<Rigidbody> body = c->attached_rigidbody();
    if (!body) return;
    const ObjectRef body_object = body->object();
    if (!(body_object == own)) send_to_object(body_object, fn);
}

}  // namespace platform
