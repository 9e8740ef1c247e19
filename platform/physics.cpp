// Physics on Bullet. Bullet's types stay in this file; the rest of the engine sees components and handles.
//
// Sections:
//   Conversions    glm and Bullet values
//   Records        what the service keeps per collider, body and scene object
//   Impl           the Bullet world and the records
//   Shapes         building and resizing Bullet shapes, mesh geometry
//   Structure      which Bullet objects exist: standalone colliders, bodies with their compound shapes
//   Sync           the scene's placements and sizes brought into Bullet
//   Casts          rays and lines with layer masks
//   Step           the fixed step, write-back of dynamic bodies, trigger and contact reports
//   Mover          the character mover: penetration recovery, up, side and down passes, hit reports
//   Service        Physics's public functions
//   Components     component methods, bounds, scene fields and registration
//
// Records are kept sorted by component handle, and everything that adds objects to Bullet, walks them or
// reports about them does so in that order, so a run is the same run after run.

#include "platform/physics.h"

#include "platform/error.h"
#include "platform/log.h"
#include "platform/services.h"
#include "platform/time.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace platform {

namespace {

// ------------------------------------------------------------------------------------------ Conversions

btVector3 to_bt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
Vec3 to_vec(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
// Bullet's constructor takes w last and glm's takes it first, so the two conversions list the
// components in different orders. Mixing them up would compile and give wrong rotations.
btQuaternion to_bt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
Quat to_quat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
btTransform to_bt(Vec3 position, Quat rotation) { return btTransform(to_bt(rotation), to_bt(position)); }

Vec3 abs3(Vec3 v) { return Vec3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }
float max_abs(Vec3 v) { return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z))); }

constexpr float k_tiny = 1e-6f;
// Used by `contains` to widen a shape slightly, so that a point on its surface counts as inside in
// spite of rounding.
constexpr float k_inside_tolerance = 1e-5f;
constexpr int k_slide_iterations = 5;
constexpr int k_recover_iterations = 4;
// Limits the hits stored for one move, not the collision flags, which record_hit goes on setting
// after the list is full.
constexpr int k_max_move_hits = 12;

// userIndex of a Bullet object: what its user pointer is.
constexpr int k_owner_collider = 0;
constexpr int k_owner_body = 1;
// userIndex2 bits: what makes a broadphase pair worth a narrowphase test.
constexpr int k_flag_trigger = 1;
constexpr int k_flag_dynamic = 2;

// Scaled sizes of a primitive in world units.
struct Dims {
    Vec3 half{0.0f};       // box
    float radius = 0.0f;   // sphere, capsule
    float segment = 0.0f;  // capsule: half the length of the axis between the cap centres
    // Compared exactly: equal settings give equal numbers, and any difference means the Bullet
    // shape has to be resized. The fields a kind does not use stay zero and so never differ.
    bool operator==(const Dims&) const = default;
};

}  // namespace

// -------------------------------------------------------------------------------------------- Records

namespace {

struct BodyRecord;

// The bits of an object's local placement, compared as a block: a sync looks at every node before
// every cast, so this test is kept cheap (a changed sign of zero merely counts as a move).
struct LocalKey {
    std::array<uint32_t, 10> bits{};
    // Ten 32-bit words: position in 0 to 2, rotation in 3 to 6, scale in 7 to 9. `same` below
    // relies on the same offsets.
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
// LocalKey copies raw memory and would read or write the wrong words if these types had padding or
// another component type, so the build stops instead.
static_assert(sizeof(Vec3) == 12 && sizeof(Quat) == 16);

// A scene object whose placement colliders or bodies depend on; parents come before their children.
struct Node {
    Handle object;
    // Index into `nodes`, or -1 for a root. It is smaller than the node's own index, because
    // node_for adds the parent first; update_nodes depends on that to work in a single pass.
    int parent = -1;
    // Kept to notice a change of parent: update_nodes compares it with the object's present one.
    Handle parent_handle;
    LocalKey key;  // local placement as last seen
    // Derived world placement.
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    // The product of the scales of all levels, component by component. Sizes of shapes come from
    // this, while offsets go through `basis`, which can also hold the shear of a turned child
    // under an unevenly scaled parent.
    Vec3 scale{1.0f};
    glm::mat3 basis{1.0f};  // rotation and scale of every level
    int layer = 0;
    uint64_t stamp = 0;  // the sync in which the world placement last changed; 0 before the first
};

// The service's view of one collider. Once placed it is either standalone, with `bt` in the world
// and `body` null, or a member, with `body` and `child` set and its shape in that body's compound.
// Records are held by unique_ptr because Bullet's user pointers and the bodies' member lists keep
// their addresses while the sorted list shifts. The component itself is not owned, so the record
// must go before the component does.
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
    std::unique_ptr<btBvhTriangleMeshShape> mesh_base;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> bt;  // own Bullet object while standalone
    BodyRecord* body = nullptr;             // the body whose compound holds it
    int child = -1;                         // its index in that compound
    BodyRecord* wanted_body = nullptr;      // worked out by the structure pass
};

// The service's view of one rigid body. `dynamic` says what is wanted and `in_world` what Bullet
// holds now; mass, gravity and freeze are the settings last applied, kept for comparison. `bt` is
// declared after the shapes it points at, so it is destroyed before them. A kinematic body has a
// record as well, but no Bullet body in the world.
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

// collect_reports puts the smaller handle in `a`, so a pair has one form whichever way round
// Bullet reports it. Sorting, removing duplicates and comparing with the last step depend on that.
struct TouchPair {
    Handle a;
    Handle b;
    bool operator==(const TouchPair&) const = default;
    bool operator<(const TouchPair& o) const { return a < o.a || (a == o.a && b < o.b); }
};

// Sorted by receiver, then by the other collider, so that all points of one report lie side by
// side. The sequence number keeps Bullet's order within a group, and as no two events share a
// number, the sorted order is fully determined.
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

// Holds the handle and not the record, because the reports go out after the move, when a handler
// may already have destroyed the collider.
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
    // Only the first hit_count entries belong to this attempt; the rest may be left from an
    // earlier one.
    std::array<MoveHit, k_max_move_hits> hits;
};

// The fraction starts at 1 and SweepCallback accepts smaller values only, so a touch at the very
// end of the sweep is no hit.
struct SweepHit {
    bool hit = false;
    float fraction = 1.0f;
    Vec3 point{0.0f};
    Vec3 normal{0.0f};
    ColliderRecord* collider = nullptr;
};

// The kinds that may join a body's compound shape. Meshes and character controllers stand alone,
// even below a dynamic body.
bool is_primitive(ColliderKind k) {
    return k == ColliderKind::box || k == ColliderKind::sphere || k == ColliderKind::capsule;
}

// Only pairs involving a trigger or a dynamic body need Bullet's narrowphase.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
        // Two fixed colliders without a trigger are never tested against each other. Bullet asks
        // when two bounding boxes begin to overlap, so an object's userIndex2 has to be set before
        // it is added to the world; a later change needs a removal and a new addition.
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

}  // namespace

// ----------------------------------------------------------------------------------------------- Impl

struct Physics::Impl {
    explicit Impl(World& w);
    ~Impl();

    World& world;
    // The world is built from pointers to the four parts before it, so they are declared first and
    // outlive it.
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
    // Finds an object's node by slot index. An entry counts only if both `build` and `generation`
    // match: raising node_build discards the whole table without clearing it, and the generation
    // tells a new object from an older one in the same slot.
    struct NodeSlot {
        uint32_t generation = 0;
        uint64_t build = 0;
        int index = -1;
    };
    std::vector<NodeSlot> node_slots;  // by object slot index
    uint64_t node_build = 0;
    std::vector<BodyRecord*> body_slots;  // dynamic body by object slot index, during the structure pass
    bool structure_dirty = true;
    // The number of the current sync. A node whose stamp equals it has moved in this sync, which
    // is what `changed` tests.
    uint64_t stamp = 0;

    // Reports of the step.
    std::vector<TouchPair> touching;
    // Filled anew in each step, compared with `touching` from the step before and then swapped
    // with it.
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
        // Cosine of the slope limit. A surface is walkable when its normal's y is at least this,
        // so a limit of 45 degrees asks for about 0.707.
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

Physics::Impl::Impl(World& w) : world(w) {
    dynamics.setGravity(btVector3(0.0f, k_default_gravity, 0.0f));
    // With this callback set, Bullet asks it about every pair instead of comparing collision
    // groups and masks.
    dynamics.getPairCache()->setOverlapFilterCallback(&pair_filter);
    dynamics.setDebugDrawer(&debug_drawer);
    // Starting capacity to spare allocations in the first steps, not a limit.
    colliders.reserve(256);
    bodies.reserve(32);
    nodes.reserve(256);
    touching.reserve(64);
    touching_now.reserve(64);
    began.reserve(64);
    contacts.reserve(256);
    contact_points.reserve(64);
}

// Bullet's world holds plain pointers to objects that the records own. The record lists are
// declared after the world and destroyed before it, so everything is taken out of the world first.
Physics::Impl::~Impl() {
    for (auto& b : bodies) {
        if (b->in_world) dynamics.removeRigidBody(b->bt.get());
    }
    for (auto& c : colliders) {
        if (c->bt && c->placed) dynamics.removeCollisionObject(c->bt.get());
    }
}

// Binary search, which works as long as the list stays sorted by handle: attach inserts at the
// right place and removal keeps the order. Returns null for a handle without a record; find_body
// works the same way.
ColliderRecord* Physics::Impl::find_collider(Handle h) const {
    auto it = std::lower_bound(colliders.begin(), colliders.end(), h,
                               [](const std::unique_ptr<ColliderRecord>& r, Handle k) { return r->handle < k; });
    return it != colliders.end() && (*it)->handle == h ? it->get() : nullptr;
}

BodyRecord* Physics::Impl::find_body(Handle h) const {
    auto it = std::lower_bound(bodies.begin(), bodies.end(), h,
                               [](const std::unique_ptr<BodyRecord>& r, Handle k) { return r->handle < k; });
    return it != bodies.end() && (*it)->handle == h ? it->get() : nullptr;
}

// Turns a Bullet hit into the collider behind it. A standalone object carries its record in the
// user pointer, and `child` is ignored, since for a mesh it is a triangle number. A body carries
// its BodyRecord, and `child` picks the member, which works because compound children are added in
// the order of `members`.
ColliderRecord* Physics::Impl::resolve(const btCollisionObject* object, int child) const {
    if (object == nullptr) return nullptr;
    if (object->getUserIndex() == k_owner_collider) return static_cast<ColliderRecord*>(object->getUserPointer());
    auto* b = static_cast<BodyRecord*>(object->getUserPointer());
    if (b == nullptr || child < 0 || child >= static_cast<int>(b->members.size())) return nullptr;
    return b->members[static_cast<size_t>(child)];
}

// --------------------------------------------------------------------------------------------- Shapes

Dims Physics::Impl::wanted_dims(const ColliderRecord& c, Vec3 scale) const {
    Dims d;
    // A mirrored object has negative scale, but sizes must be positive, so signs are dropped here
    // and from the settings below.
    const Vec3 s = abs3(scale);
    switch (c.kind) {
        case ColliderKind::box: {
            const auto& box = static_cast<const BoxCollider&>(*c.collider);
            d.half = abs3(box.size) * s * 0.5f;
            break;
        }
        case ColliderKind::sphere: {
            const auto& sphere = static_cast<const SphereCollider&>(*c.collider);
            // A sphere cannot be stretched, so the largest scale of the three axes counts: radius
            // 0.5 under scale (1, 3, 2) becomes 1.5.
            d.radius = std::fabs(sphere.radius) * max_abs(s);
            break;
        }
        case ColliderKind::capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(*c.collider);
            d.radius = std::fabs(cap.radius) * std::max(s.x, s.z);
            // The height includes both caps. Height 2, radius 0.5 and a y scale of 2 give 2 * 2 *
            // 0.5 - 0.5 = 1.5. A height below twice the radius would come out negative and is held
            // at 0, which leaves a sphere.
            d.segment = std::max(0.0f, std::fabs(cap.height) * s.y * 0.5f - d.radius);
            break;
        }
        case ColliderKind::controller: {
            const auto& cc = static_cast<const CharacterController&>(*c.collider);
            d.radius = std::fabs(cc.radius) * std::max(s.x, s.z);
            d.segment = std::max(0.0f, std::fabs(cc.height) * s.y * 0.5f - d.radius);
            break;
        }
        case ColliderKind::mesh:
            break;
    }
    return d;
}

std::unique_ptr<btCollisionShape> Physics::Impl::make_primitive(ColliderKind kind, const Dims& d) const {
    switch (kind) {
        case ColliderKind::box:
            return std::make_unique<btBoxShape>(to_bt(d.half));
        case ColliderKind::sphere:
            return std::make_unique<btSphereShape>(d.radius);
        default:
            // Serves capsules and character controllers alike. Bullet's capsule height is the
            // distance between the cap centres, twice `segment`, without the caps.
            return std::make_unique<btCapsuleShape>(d.radius, d.segment * 2.0f);
    }
}

// New sizes without a new allocation: the shape is made again in its own storage, so every Bullet
// object that points at it stays valid.
void Physics::Impl::resize_primitive(ColliderRecord& c, const Dims& d) const {
    // The record's kind is fixed when it is attached, so the new shape has the same type as the
    // old one and fits its storage. Bullet still holds the bounding box of the old size: callers
    // either do this while the shape is out of the world or refresh the box afterwards.
    btCollisionShape* s = c.shape.get();
    switch (c.kind) {
        case ColliderKind::box: {
            auto* box = static_cast<btBoxShape*>(s);
            std::destroy_at(box);
            ::new (static_cast<void*>(box)) btBoxShape(to_bt(d.half));
            break;
        }
        case ColliderKind::sphere: {
            auto* sphere = static_cast<btSphereShape*>(s);
            std::destroy_at(sphere);
            ::new (static_cast<void*>(sphere)) btSphereShape(d.radius);
            break;
        }
        default: {
            auto* cap = static_cast<btCapsuleShape*>(s);
            std::destroy_at(cap);
            ::new (static_cast<void*>(cap)) btCapsuleShape(d.radius, d.segment * 2.0f);
            break;
        }
    }
    c.dims = d;
}

bool Physics::Impl::build_mesh(ColliderRecord& c) {
    const auto& mesh = static_cast<const MeshCollider&>(*c.collider);
    std::vector<Vec3> corners;
    mesh.build_triangles(corners);
    c.mesh_vertices.clear();
    c.mesh_indices.clear();
    c.mesh_vertices.reserve(corners.size() * 3);
    c.mesh_indices.reserve(corners.size());
    for (size_t i = 0; i < corners.size(); ++i) {
        // The centre offset goes into the vertices themselves, which is why shape_world places a
        // mesh at the bare object position.
        const Vec3 p = corners[i] + mesh.center;
        c.mesh_vertices.push_back(p.x);
        c.mesh_vertices.push_back(p.y);
        c.mesh_vertices.push_back(p.z);
        c.mesh_indices.push_back(static_cast<int>(i));
    }
    // Released from the user down to the used: the scaled shape points at the base shape, and that
    // at the vertex array.
    c.shape.reset();
    c.mesh_base.reset();
    c.mesh_array.reset();
    const int triangles = static_cast<int>(corners.size() / 3);
    // No triangles leaves `shape` null. rebuild_structure then skips the collider, and
    // sync_records knows by the null shape not to ask for another structure pass.
    if (triangles == 0) return false;
    // Bullet keeps pointers to the two vectors' data and copies nothing, so they must not be
    // changed while these shapes exist.
    c.mesh_array = std::make_unique<btTriangleIndexVertexArray>(
        triangles, c.mesh_indices.data(), static_cast<int>(3 * sizeof(int)), static_cast<int>(corners.size()),
        c.mesh_vertices.data(), static_cast<int>(3 * sizeof(btScalar)));
    c.mesh_base = std::make_unique<btBvhTriangleMeshShape>(c.mesh_array.get(), true);
    // The scale sits in a wrapper round the base shape, so a scaled object needs a new
    // setLocalScaling but no new bounding volume tree.
    c.shape = std::make_unique<btScaledBvhTriangleMeshShape>(c.mesh_base.get(), to_bt(c.scale));
    return true;
}

// World transform of a collider's shape given its object's node.
btTransform Physics::Impl::shape_world(const ColliderRecord& c, const Node& n) const {
    switch (c.kind) {
        case ColliderKind::mesh:
            return to_bt(n.position, n.rotation);
        case ColliderKind::controller:
            // A controller's capsule stays upright however its object is turned, though its centre
            // offset still follows the object's rotation and scale.
            return btTransform(btQuaternion::getIdentity(), to_bt(n.position + n.basis * c.collider->center));
        default:
            return to_bt(n.position + n.basis * c.collider->center, n.rotation);
    }
}

// World transform of a placed collider's shape as Bullet has it now.
btTransform Physics::Impl::placed_world(const ColliderRecord& c) const {
    // A member has no transform of its own in the world; it is the body's transform followed by
    // the child's. A collider with neither body nor object yields the identity.
    if (c.body != nullptr && c.body->bt) {
        return c.body->bt->getWorldTransform() * c.body->compound->getChildTransform(c.child);
    }
    return c.bt ? c.bt->getWorldTransform() : btTransform::getIdentity();
}

// A member's transform relative to its body.
btTransform Physics::Impl::child_local(const ColliderRecord& c, const BodyRecord& b) const {
    const Node& cn = nodes[static_cast<size_t>(c.node)];
    if (c.object == b.object) {
        // Exact for the common case: the collider sits on the body's own object.
        return btTransform(btQuaternion::getIdentity(), to_bt(cn.scale * c.collider->center));
    }
    const Node& bn = nodes[static_cast<size_t>(b.node)];
    // Takes the body's rotation away but not its scale, because shapes and offsets in a compound
    // are already in world units. For a body at (10, 0, 0) with yaw 90 and a collider centre at
    // (10, 0, -1), the child lands at (1, 0, 0), on the body's right.
    const Quat inv = glm::inverse(bn.rotation);
    const Vec3 origin = cn.position + cn.basis * c.collider->center;
    return to_bt(inv * (origin - bn.position), inv * cn.rotation);
}

// Tells whether a point lies in a placed primitive, measured in the shape's own axes. A mesh is
// treated as a surface without an inside. A ray that starts on or in a primitive thereby passes
// over it.
bool Physics::Impl::contains(const ColliderRecord& c, Vec3 point) const {
    if (c.kind == ColliderKind::mesh) return false;
    const btVector3 local = placed_world(c).invXform(to_bt(point));
    const float e = k_inside_tolerance;
    switch (c.kind) {
        case ColliderKind::box:
            return std::fabs(local.x()) <= c.dims.half.x + e && std::fabs(local.y()) <= c.dims.half.y + e &&
                   std::fabs(local.z()) <= c.dims.half.z + e;
        case ColliderKind::sphere:
            return local.length2() <= (c.dims.radius + e) * (c.dims.radius + e);
        default: {
            // The nearest point on the capsule's axis: with segment 0.5 and a local y of 0.8 it is
            // at 0.5, leaving 0.3 to measure against the radius.
            const float y = std::clamp(local.y(), -c.dims.segment, c.dims.segment);
            const btVector3 off(local.x(), local.y() - y, local.z());
            return off.length2() <= (c.dims.radius + e) * (c.dims.radius + e);
        }
    }
}

// ------------------------------------------------------------------------------------------ Structure

int Physics::Impl::node_for(Handle object) {
    ObjectData* d = world.object_data(object);
    if (d == nullptr) return -1;
    if (node_slots.size() <= object.index) node_slots.resize(object.index + 1);
    NodeSlot& slot = node_slots[object.index];
    if (slot.build == node_build && slot.generation == object.generation) return slot.index;
    const int parent = d->parent.index != 0 ? node_for(d->parent) : -1;
    Node n;
    n.object = object;
    n.parent = parent;
    n.parent_handle = d->parent;
    nodes.push_back(n);
    NodeSlot& again = node_slots[object.index];  // node_for may have grown the table
    again.build = node_build;
    again.generation = object.generation;
    again.index = static_cast<int>(nodes.size()) - 1;
    return again.index;
}

void Physics::Impl::rebuild_nodes() {
    nodes.clear();
    // Makes every slot entry stale at once. The new nodes start with stamp 0, so the next
    // update_nodes works out each of them.
    ++node_build;
    for (auto& c : colliders) c->node = node_for(c->object);
    for (auto& b : bodies) b->node = node_for(b->object);
}

// Walks from the object up through its parents to the first one with a dynamic body, the object
// itself included. It reads body_slots, which rebuild_structure fills just before and empties just
// after. The whole handle is compared, since a slot index alone may belong to a different object
// by now.
BodyRecord* Physics::Impl::nearest_dynamic_body(Handle object) {
    for (ObjectData* d = world.object_data(object); d != nullptr; d = world.object_data(d->parent)) {
        if (object.index < body_slots.size() && body_slots[object.index] != nullptr &&
            body_slots[object.index]->object == object) {
            return body_slots[object.index];
        }
        object = d->parent;
    }
    return nullptr;
}

// Takes the collider out of the world but keeps its Bullet object and shape for the next placing.
// Calling it for one that is not placed changes nothing.
void Physics::Impl::remove_standalone(ColliderRecord& c) {
    if (c.placed && c.bt) dynamics.removeCollisionObject(c.bt.get());
    c.placed = false;
}

// Sizes the shape, sets up the Bullet object and adds it to the world. The collider must be out of
// the world and have a valid node; rebuild_structure checks both.
void Physics::Impl::place_standalone(ColliderRecord& c) {
    const Node& n = nodes[static_cast<size_t>(c.node)];
    // These copies of the settings are what sync_records later compares with the component to
    // notice a change.
    c.trigger = c.collider->is_trigger;
    c.center = c.collider->center;
    if (c.kind == ColliderKind::mesh) {
        if (!c.shape) return;
        static_cast<btScaledBvhTriangleMeshShape*>(c.shape.get())->setLocalScaling(to_bt(n.scale));
        c.scale = n.scale;
    } else {
        const Dims d = wanted_dims(c, n.scale);
        if (!c.shape) {
            c.shape = make_primitive(c.kind, d);
            c.dims = d;
        } else if (!(d == c.dims)) {
            resize_primitive(c, d);
        }
        c.scale = n.scale;
    }
    if (!c.bt) {
        c.bt = std::make_unique<btCollisionObject>();
        c.bt->setUserPointer(&c);
        c.bt->setUserIndex(k_owner_collider);
    }
    c.bt->setCollisionShape(c.shape.get());
    // Static to Bullet even if the scene moves it: movement comes from sync_records setting the
    // transform. A trigger also gets the flag that lets contacts be found without pushing
    // anything.
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (c.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    c.bt->setCollisionFlags(flags);
    // Must come before addCollisionObject, because PairFilter reads it as soon as the object's box
    // meets another.
    c.bt->setUserIndex2(c.trigger ? k_flag_trigger : 0);
    c.bt->setFriction(0.6f);
    c.bt->setWorldTransform(shape_world(c, n));
    dynamics.addCollisionObject(c.bt.get());
    c.body = nullptr;
    c.child = -1;
    c.placed = true;
}

void Physics::Impl::apply_body_params(BodyRecord& b) {
    Rigidbody& rb = *b.rigidbody;
    // Bullet takes a mass of 0 to mean a static body, so zero and negative values are raised to a
    // tiny one that keeps the body simulated.
    b.mass = std::max(rb.mass, 1e-7f);
    b.use_gravity = rb.use_gravity;
    b.freeze_rotation = rb.freeze_rotation;
    btRigidBody& body = *b.bt;
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    // Without colliders the inertia stays zero, which Bullet treats as a body that torques cannot
    // turn.
    if (b.compound && b.compound->getNumChildShapes() > 0) b.compound->calculateLocalInertia(b.mass, inertia);
    body.setMassProps(b.mass, inertia);
    body.updateInertiaTensor();
    body.setAngularFactor(b.freeze_rotation ? 0.0f : 1.0f);
    // Follows the mass, since Bullet stores gravity as a force worked out from it. The flag keeps
    // the world from putting its own gravity back on a body that should float.
    if (b.use_gravity) {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(dynamics.getGravity());
    } else {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0.0f, 0.0f, 0.0f));
    }
}

// Takes the body out and frees its members, but keeps the Bullet body and the empty compound for
// add_body to use again. It may be called for a body that is already out.
void Physics::Impl::remove_body(BodyRecord& b) {
    if (b.in_world) {
        // Both velocities are saved before the removal and given back by add_body, so a rebuild
        // does not stop a moving body.
        b.rigidbody->velocity_ = to_vec(b.bt->getLinearVelocity());
        b.angular_velocity = to_vec(b.bt->getAngularVelocity());
        dynamics.removeRigidBody(b.bt.get());
        b.in_world = false;
    }
    // The members count as unplaced from here, so the structure pass can put them into another
    // body or on their own.
    for (ColliderRecord* m : b.members) {
        m->body = nullptr;
        m->child = -1;
        m->placed = false;
    }
    b.members.clear();
    // Removing the last child each time leaves the other indices as they are.
    if (b.compound) {
        while (b.compound->getNumChildShapes() > 0) b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
    }
}

// Fills the compound and adds the body to the world. It expects remove_body's result, no members
// and an empty compound, and a valid node.
void Physics::Impl::add_body(BodyRecord& b) {
    const Node& n = nodes[static_cast<size_t>(b.node)];
    if (!b.compound) b.compound = std::make_unique<btCompoundShape>();
    // Members in handle order: the colliders that chose this body.
    for (auto& c : colliders) {
        if (c->wanted_body != &b) continue;
        const Node& cn = nodes[static_cast<size_t>(c->node)];
        const Dims d = wanted_dims(*c, cn.scale);
        if (!c->shape) {
            c->shape = make_primitive(c->kind, d);
            c->dims = d;
        } else if (!(d == c->dims)) {
            resize_primitive(*c, d);
        }
        c->scale = cn.scale;
        c->trigger = false;
        c->center = c->collider->center;
        c->body = &b;
        // The index this child will have in the compound: the loop below adds the shapes in the
        // order of `members`. `resolve` needs the two to agree.
        c->child = static_cast<int>(b.members.size());
        c->placed = true;
        b.members.push_back(c.get());
    }
    for (ColliderRecord* m : b.members) b.compound->addChildShape(child_local(*m, b), m->shape.get());
    btCollisionShape* shape = b.compound.get();
    // A body without colliders still falls and moves. It gets a shape that touches nothing and,
    // below, no pair flag of its own.
    if (b.members.empty()) {
        if (!b.empty) b.empty = std::make_unique<btEmptyShape>();
        shape = b.empty.get();
    }
    if (!b.bt) {
        // The mass of 1 makes Bullet take the body for a dynamic one when it is added;
        // apply_body_params then sets the real mass. There is no motion state, so write_back reads
        // the world transform directly.
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shape);
        b.bt = std::make_unique<btRigidBody>(info);
        b.bt->setUserPointer(&b);
        b.bt->setUserIndex(k_owner_body);
    }
    b.bt->setCollisionShape(shape);
    b.bt->setUserIndex2(b.members.empty() ? 0 : k_flag_dynamic);
    b.bt->setFriction(0.6f);
    const btTransform t = to_bt(n.position, n.rotation);
    b.bt->setWorldTransform(t);
    // Bullet keeps a second transform for interpolation. Setting both leaves no trace of the old
    // place when the body is reused.
    b.bt->setInterpolationWorldTransform(t);
    dynamics.addRigidBody(b.bt.get());
    apply_body_params(b);
    b.bt->setLinearVelocity(to_bt(b.rigidbody->velocity_));
    // A frozen body starts without spin, even if one was saved before the freeze.
    b.bt->setAngularVelocity(to_bt(b.freeze_rotation ? Vec3(0.0f) : b.angular_velocity));
    b.bt->activate(true);
    b.in_world = true;
    b.rebuild = false;
}

// Works out which Bullet objects must exist and makes the changes, adding in handle order.
void Physics::Impl::rebuild_structure() {
    structure_dirty = false;
    // Dynamic bodies by object, then each collider's body.
    for (auto& b : bodies) {
        const bool dynamic = !b->rigidbody->is_kinematic;
        // A switch between kinematic and dynamic counts as a rebuild, so the body is taken out or
        // made below.
        if (dynamic != b->dynamic) b->rebuild = true;
        b->dynamic = dynamic;
        if (!dynamic) continue;
        if (body_slots.size() <= b->object.index) body_slots.resize(b->object.index + 1, nullptr);
        body_slots[b->object.index] = b.get();
    }
    for (auto& c : colliders) {
        const bool can_join = is_primitive(c->kind) && !c->collider->is_trigger;
        c->wanted_body = can_join ? nearest_dynamic_body(c->object) : nullptr;
        // A collider that changes bodies alters both compounds, so the one it leaves and the one
        // it joins are rebuilt.
        if (c->wanted_body != c->body) {
            if (c->body != nullptr) c->body->rebuild = true;
            if (c->wanted_body != nullptr) c->wanted_body->rebuild = true;
        }
        if (c->wanted_body != nullptr && !c->placed) c->wanted_body->rebuild = true;
    }
    for (auto& b : bodies) {
        // Emptied again so that no pointer to a record outlives this pass; between passes bodies
        // may be detached and their records destroyed.
        if (b->dynamic && b->object.index < body_slots.size()) body_slots[b->object.index] = nullptr;
    }
    // Removals.
    for (auto& b : bodies) {
        // Bodies go before the standalone colliders: remove_body clears the members' `body`, and
        // the next loop then passes over just those colliders that still sit in an untouched body.
        if (b->in_world && (b->rebuild || !b->dynamic)) remove_body(*b);
    }
    for (auto& c : colliders) {
        if (c->body != nullptr) continue;
        // A collider whose place and trigger setting are unchanged remains in Bullet as it is. A
        // changed trigger setting needs a removal and a new addition, since it decides which pairs
        // are tested.
        const bool stays = c->placed && c->wanted_body == nullptr && c->trigger == c->collider->is_trigger;
        if (!stays) remove_standalone(*c);
    }
    // Nodes for every record, with their world placement.
    rebuild_nodes();
    update_nodes();  // every node is new: all of them get their world placement
    // Additions, bodies and standalone colliders merged in handle order.
    size_t bi = 0;
    size_t ci = 0;
    // A merge of two sorted lists: bodies 4 and 9 with colliders 2 and 6 are handled as 2, 4, 6,
    // 9.
    while (bi < bodies.size() || ci < colliders.size()) {
        const bool take_body =
            bi < bodies.size() && (ci >= colliders.size() || bodies[bi]->handle < colliders[ci]->handle);
        if (take_body) {
            BodyRecord& b = *bodies[bi++];
            if (b.dynamic && !b.in_world && b.node >= 0) add_body(b);
        } else {
            ColliderRecord& c = *colliders[ci++];
            // Members were marked as placed by add_body; they and the colliders that stayed are
            // passed over.
            if (c.placed || c.wanted_body != nullptr || c.node < 0) continue;
            // A mesh's triangles are built the first time it is placed and kept afterwards. One
            // without triangles is left out.
            if (c.kind == ColliderKind::mesh && !c.shape && !build_mesh(c)) continue;
            place_standalone(c);
        }
    }
}

// ----------------------------------------------------------------------------------------------- Sync

// Follows each node's local placement. Returns how many nodes moved, or -1 when the hierarchy changed
// under the nodes.
int Physics::Impl::update_nodes() {
    int moved = 0;
    // One pass is enough because a parent stands before its children: its new placement and stamp
    // are ready when they are reached.
    for (size_t i = 0; i < nodes.size(); ++i) {
        Node& n = nodes[i];
        ObjectData* d = world.object_data(n.object);
        // The object is gone or has another parent, so the node list no longer matches the scene.
        // Nodes after this one are not updated; `prepare` rebuilds the structure and starts again.
        if (d == nullptr || !(d->parent == n.parent_handle)) return -1;
        // The layer is not part of the key, so it is taken over even when the node has not moved.
        n.layer = d->layer;
        const Node* p = n.parent >= 0 ? &nodes[static_cast<size_t>(n.parent)] : nullptr;
        const bool parent_moved = p != nullptr && p->stamp == stamp;
        // Skipped when the parent did not move in this sync, a placement was worked out before,
        // and the local values are bit for bit the same.
        if (!parent_moved && n.stamp != 0 && n.key.same(*d)) continue;
        n.key = LocalKey::of(*d);
        const Vec3 lp = d->local_position;
        const Quat lr = d->local_rotation;
        const Vec3 ls = d->local_scale;
        // Rotation times scale: the scale acts along the object's own axes, before it is turned.
        const glm::mat3 local_basis = glm::mat3_cast(lr) * glm::mat3(ls.x, 0, 0, 0, ls.y, 0, 0, 0, ls.z);
        if (p == nullptr) {
            n.position = lp;
            n.rotation = lr;
            n.scale = ls;
            n.basis = local_basis;
        } else {
            // The parent's basis scales and turns the local position. A parent at (1, 0, 0) with
            // scale 2 puts a child with local (0, 3, 0) at (1, 6, 0).
            n.position = p->position + p->basis * lp;
            n.rotation = p->rotation * lr;
            n.scale = p->scale * ls;
            n.basis = p->basis * local_basis;
        }
        n.stamp = stamp;
        ++moved;
    }
    return moved;
}

// Before a cast only what moved is looked at; before a step (and on request) every collider's and body's
// settings too: sizes, centres, the trigger and kinematic flags, mass and gravity.
void Physics::Impl::sync_records(SyncMode mode) {
    const bool full = mode != SyncMode::cast;
    const bool adopt_bodies = mode == SyncMode::adopt;
    for (auto& cp : colliders) {
        ColliderRecord& c = *cp;
        if (!c.placed) {
            // A mesh without triangles stays out; everything else is waiting for the structure pass.
            if (c.kind != ColliderKind::mesh || c.shape) structure_dirty = true;
            continue;
        }
        // Members are handled with their body in the second loop. Before a cast, a collider whose
        // object did not move is skipped, so a changed size or centre on it waits for the next
        // full sync.
        if (c.body != nullptr || (!full && !changed(c.node))) continue;
        const Collider& col = *c.collider;
        // Not applied in place, because PairFilter's earlier answers would stand; the structure
        // pass removes and adds the collider.
        if (col.is_trigger != c.trigger) {
            structure_dirty = true;
            continue;
        }
        const Node& n = nodes[static_cast<size_t>(c.node)];
        bool moved = changed(c.node) || !(col.center == c.center);
        if (c.kind == ColliderKind::mesh) {
            if (!(n.scale == c.scale)) {
                // The scaled wrapper takes the new scale directly, so the triangles stay as they
                // are.
                static_cast<btScaledBvhTriangleMeshShape*>(c.shape.get())->setLocalScaling(to_bt(n.scale));
                c.scale = n.scale;
                moved = true;
            }
        } else {
            const Dims d = wanted_dims(c, n.scale);
            if (!(d == c.dims)) {
                resize_primitive(c, d);
                moved = true;
            }
            c.scale = n.scale;
        }
        if (!moved) continue;
        c.center = col.center;
        c.bt->setWorldTransform(shape_world(c, n));
        // Bullet searches by bounding box first. Without this refresh, casts and sweeps would look
        // for the collider at its old place.
        dynamics.updateSingleAabb(c.bt.get());
    }
    for (auto& bp : bodies) {
        BodyRecord& b = *bp;
        const Rigidbody& rb = *b.rigidbody;
        // True exactly when the setting no longer fits, as `dynamic` is the opposite of
        // is_kinematic.
        if (full && rb.is_kinematic == b.dynamic) {
            structure_dirty = true;
            continue;
        }
        if (!b.in_world) continue;
        const bool body_moved = changed(b.node);
        // A child object may move without its body's object, so the members' nodes are looked at
        // too before the body is skipped.
        if (!full && !body_moved &&
            std::none_of(b.members.begin(), b.members.end(), [&](const ColliderRecord* m) { return changed(m->node); })) {
            continue;
        }
        // The mass is limited just as in apply_body_params. Compared raw, a mass of 0 would differ
        // from the stored 1e-7 in every sync and be applied again each time.
        if (full && (std::max(rb.mass, 1e-7f) != b.mass || rb.use_gravity != b.use_gravity ||
                     rb.freeze_rotation != b.freeze_rotation)) {
            apply_body_params(b);
        }
        // Moving the object in the scene carries the body there and wakes it, with its velocity
        // unchanged. After a step the movement came from the body itself; sending it back would
        // add rounding and wake bodies that Bullet is letting rest.
        if (body_moved && !adopt_bodies) {
            const Node& n = nodes[static_cast<size_t>(b.node)];
            const btTransform t = to_bt(n.position, n.rotation);
            b.bt->setWorldTransform(t);
            b.bt->setInterpolationWorldTransform(t);
            b.bt->activate(true);
        }
        bool reshaped = false;
        for (size_t i = 0; i < b.members.size(); ++i) {
            ColliderRecord& m = *b.members[i];
            const Node& mn = nodes[static_cast<size_t>(m.node)];
            // A changed size alters the compound's inertia, and a trigger may not be a member, so
            // either one has the body made again by the structure pass.
            if (m.collider->is_trigger || !(wanted_dims(m, mn.scale) == m.dims)) {
                b.rebuild = true;
                structure_dirty = true;
                break;
            }
            if (!body_moved && !changed(m.node) && m.collider->center == m.center) continue;
            m.center = m.collider->center;
            const btTransform t = child_local(m, b);
            const btTransform& old = b.compound->getChildTransform(static_cast<int>(i));
            // When only the body's object moved, the children usually keep their place relative to
            // it, and the compound's box need not be worked out again.
            if (t.getOrigin() == old.getOrigin() && t.getRotation() == old.getRotation()) continue;
            // `false` puts off the compound's own box, which is worked out once after the loop
            // instead of once per child.
            b.compound->updateChildTransform(static_cast<int>(i), t, false);
            reshaped = true;
        }
        if (reshaped) b.compound->recalculateLocalAabb();
        if (body_moved || reshaped) dynamics.updateSingleAabb(b.bt.get());
    }
}

// The stamp is raised first, so that after a structure pass every record counts as moved and is placed
// again with what the scene holds now.
void Physics::Impl::prepare(SyncMode mode) {
    // A pass that finds the structure out of date is followed by another that rebuilds it. Usually
    // one or two passes do; the limit ends the loop if the scene does not settle.
    for (int pass = 0; pass < 4; ++pass) {
        ++stamp;
        const bool rebuilt = structure_dirty;
        if (rebuilt) rebuild_structure();
        const int moved = update_nodes();
        if (moved < 0) {
            structure_dirty = true;
            continue;
        }
        // Before a cast, nothing moved (the usual case between two casts) means nothing to do.
        if (mode == SyncMode::cast && moved == 0 && !rebuilt) return;
        sync_records(mode);
        if (!structure_dirty) return;
    }
}

// ---------------------------------------------------------------------------------------------- Casts

// The nearest hit with our filters. Layers are tested one-sided against the mask (Bullet's own test is
// two-sided), and a collider that contains the origin is passed over.
struct Physics::Impl::RayCallback : btCollisionWorld::RayResultCallback {
    RayCallback(const Impl& i, Vec3 o, uint32_t m) : impl(i), origin(o), mask(m) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // `ignore` and skip_triggers are set by walkable_rim. Ordinary casts leave them alone and
        // so can hit triggers.
        if (obj == ignore || (skip_triggers && (obj->getUserIndex2() & k_flag_trigger) != 0)) return false;
        if (obj->getUserIndex() != k_owner_collider) return true;  // a body: its members are tested one by one
        return impl.in_mask(*static_cast<const ColliderRecord*>(obj->getUserPointer()), mask);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        // Bullet does not report hits in order of distance, so one farther than the best so far is
        // dropped.
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        // Bullet puts the child number of a compound, or the triangle number of a mesh, in the
        // same field; `resolve` sorts out which it is. A plain shape has no such info.
        const int child = r.m_localShapeInfo != nullptr ? r.m_localShapeInfo->m_triangleIndex : -1;
        const ColliderRecord* c = impl.resolve(r.m_collisionObject, child);
        // Returning the unchanged fraction leaves the ray at its present length, so whatever lies
        // behind a collider that is passed over can still be hit.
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

// Nearest hit along a ray. The direction must have unit length, because `length` serves both to
// place the end point and to give the distance: length 10 and fraction 0.25 make a hit at distance
// 2.5.
bool Physics::Impl::cast(Vec3 origin, Vec3 unit_direction, float length, RaycastHit* hit, uint32_t mask) {
    // Takes in what has moved since the last sync, so a cast sees objects at their present place
    // without waiting for a step.
    prepare(SyncMode::cast);
    const Vec3 end = origin + unit_direction * length;
    RayCallback cb(*this, origin, mask);
    dynamics.rayTest(to_bt(origin), to_bt(end), cb);
    if (cb.collider == nullptr) return false;
    if (hit != nullptr) {
        const float f = cb.m_closestHitFraction;
        Vec3 n = normalize(to_vec(cb.normal));
        // Makes the normal face the side the ray came from, also when it strikes the back of a
        // triangle: a ray going up into a floor from below gets a normal pointing down.
        if (glm::dot(n, unit_direction) > 0.0f) n = -n;
        hit->point = origin + (end - origin) * f;
        hit->normal = n;
        hit->distance = length * f;
        hit->collider = Ref<Collider>(&world, cb.collider->handle);
    }
    return true;
}

// ----------------------------------------------------------------------------------------------- Step

void Physics::Impl::step(float dt) {
    prepare(SyncMode::full);
    // With zero substeps Bullet advances once by exactly dt and keeps no remainder for later, so
    // one fixed step of the engine is one step of Bullet.
    dynamics.stepSimulation(dt, 0, dt);
    write_back();
    // Runs after write_back, so that the nodes take up the new placements without these counting
    // as scene moves that would wake or shift the bodies.
    prepare(SyncMode::adopt);
    collect_reports();
    // Comes last because handlers may move, disable or destroy anything; by now the reports hold
    // handles and values of their own.
    deliver_reports();
}

// Dynamic bodies place their objects; the following sync takes these placements as the bodies' own.
void Physics::Impl::write_back() {
    for (auto& bp : bodies) {
        BodyRecord& b = *bp;
        if (!b.in_world) continue;
        ObjectRef o(&world, b.object);
        const btTransform& t = b.bt->getWorldTransform();
        o.set_position(to_vec(t.getOrigin()));
        // A frozen body leaves the object's rotation untouched, which also spares it rounding
        // through Bullet.
        if (!b.freeze_rotation) o.set_rotation(to_quat(t.getRotation()));
    }
}

// Reads Bullet's contact manifolds: touching points (distance zero or less) between a trigger and anything
// make a touching pair; other touching points become contact reports for both sides.
void Physics::Impl::collect_reports() {
    touching_now.clear();
    contacts.clear();
    uint32_t sequence = 0;
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& p = m->getContactPoint(j);
            // Bullet also keeps points of shapes that are near but still apart; those have a
            // positive distance.
            if (p.getDistance() > 0.0f) continue;
            const ColliderRecord* a = resolve(m->getBody0(), p.m_index0);
            const ColliderRecord* b = resolve(m->getBody1(), p.m_index1);
            if (a == nullptr || b == nullptr || a == b) continue;
            if (a->trigger || b->trigger) {
                touching_now.push_back(a->handle < b->handle ? TouchPair{a->handle, b->handle}
                                                             : TouchPair{b->handle, a->handle});
                continue;
            }
            // Bullet's normal points from the second object toward the first. Each side is given
            // it pointing toward itself: a box resting on a floor gets (0, 1, 0) and the floor (0,
            // -1, 0), each with the contact point on the other's surface.
            const Vec3 n = to_vec(p.m_normalWorldOnB);
            contacts.push_back(ContactEvent{a->handle, b->handle, sequence++,
                                            ContactPoint{to_vec(p.getPositionWorldOnB()), n, p.getDistance()}});
            contacts.push_back(ContactEvent{b->handle, a->handle, sequence++,
                                            ContactPoint{to_vec(p.getPositionWorldOnA()), -n, p.getDistance()}});
        }
    }
    // Several contact points of one pair give equal entries. Sorting brings them together for
    // `unique` and is also what set_difference requires.
    std::sort(touching_now.begin(), touching_now.end());
    touching_now.erase(std::unique(touching_now.begin(), touching_now.end()), touching_now.end());
    began.clear();
    // What touches now and did not touch in the last step. With 1-2 before and 1-2, 1-5 now, the
    // result is 1-5. A pair that parts and meets again counts as new.
    std::set_difference(touching_now.begin(), touching_now.end(), touching.begin(), touching.end(),
                        std::back_inserter(began));
    // Must follow the difference above, which still needs the pairs of the last step.
    touching.swap(touching_now);
    std::sort(contacts.begin(), contacts.end());
}

template <class Fn>
void Physics::Impl::send_to_object(ObjectRef object, Fn& fn) {
    // Index loop: a handler may add components to the object.
    for (size_t i = 0;; ++i) {
        // Read again in each round, since a handler may change the object's list and leave an
        // earlier view of it stale.
        const std::span<const Handle> list = object.components();
        if (i >= list.size()) break;
        // Looked up by handle, so a component destroyed by an earlier handler is skipped.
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
    // The handlers just called may have destroyed the collider, so it is looked up again before it
    // is used.
    c = world.component_as<Collider>(collider);
    if (c == nullptr) return;
    // Asks the scene and not the record, so the object of a kinematic body is told as well.
    const Ref<Rigidbody> body = c->attached_rigidbody();
    if (!body) return;
    const ObjectRef body_object = body->object();
    // If the body sits on the collider's own object, its components have been called already.
    if (!(body_object == own)) send_to_object(body_object, fn);
}

void Physics::Impl::deliver_reports() {
    for (size_t i = 0; i < began.size(); ++i) {
        const TouchPair pair = began[i];
        // Each side is told about the other, the smaller handle first.
        for (int side = 0; side < 2; ++side) {
            const Handle self = side == 0 ? pair.a : pair.b;
            const Handle other = side == 0 ? pair.b : pair.a;
            const Collider* o = world.component_as<Collider>(other);
            // A handler for an earlier report may have destroyed either collider; the report is
            // then dropped.
            if (o == nullptr || world.component(self) == nullptr) continue;
            const TriggerContact contact{Ref<Collider>(&world, other), o->object()};
            send_to_side(self, [&](Component& comp) { comp.on_trigger_enter(contact); });
        }
    }
    for (size_t i = 0; i < contacts.size();) {
        const Handle self = contacts[i].self;
        const Handle other = contacts[i].other;
        contact_points.clear();
        size_t j = i;
        // Gathers the run of points with the same receiver and other collider, so each side gets
        // one on_collision_stay per step for the pair, however many points touch.
        for (; j < contacts.size() && contacts[j].self == self && contacts[j].other == other; ++j) {
            contact_points.push_back(contacts[j].point);
        }
        // Moved on before the check below, whose `continue` would otherwise come back to the same
        // run for ever.
        i = j;
        const Collider* o = world.component_as<Collider>(other);
        if (o == nullptr || world.component(self) == nullptr) continue;
        CollisionContact contact;
        contact.collider = Ref<Collider>(&world, self);
        contact.other = Ref<Collider>(&world, other);
        contact.object = o->object();
        contact.points = contact_points;
        send_to_side(self, [&](Component& comp) { comp.on_collision_stay(contact); });
    }
}

// ---------------------------------------------------------------------------------------------- Mover

// The nearest blocking hit of the mover's capsule swept from `from` to `to`. The normal is worked out
// from the capsule itself: at the moment of contact it runs from the touched point to the capsule's axis,
// which is the surface normal for faces and the rounded normal at edges. Hits the mover moves away from
// or along are passed over, as are triggers and the mover itself.
struct Physics::Impl::SweepCallback : btCollisionWorld::ConvexResultCallback {
    SweepCallback(const Impl& i, const btCollisionObject* s, Vec3 f, Vec3 t, float seg)
        : impl(i), self(s), from(f), to(t), segment(seg) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return obj != self && (obj->getUserIndex2() & k_flag_trigger) == 0;
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        // Measured against the best accepted hit, so hits that were passed over do not hide a
        // later one.
        if (r.m_hitFraction >= best.fraction) return m_closestHitFraction;
        const int child = r.m_localShapeInfo != nullptr ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRecord* c = impl.resolve(r.m_hitCollisionObject, child);
        if (c == nullptr || c->trigger) return m_closestHitFraction;
        const Vec3 motion = to - from;
        const Vec3 p = to_vec(r.m_hitPointLocal);
        const Vec3 centre = from + motion * r.m_hitFraction;
        // The capsule is upright, so the nearest axis point differs from the centre in height
        // alone. With the centre at y = 1, segment 0.5 and the touched point at y = 0.2, the
        // offset is held at -0.5, and the normal runs from 0.2 up to 0.5.
        const float y = std::clamp(p.y - centre.y, -segment, segment);
        Vec3 n = centre + Vec3(0.0f, y, 0.0f) - p;
        const float len = magnitude(n);
        // A touched point on the axis itself gives no direction; Bullet's normal is used then,
        // turned against the motion.
        if (len > 1e-5f) {
            n /= len;
        } else {
            const btVector3 bn = normal_in_world ? r.m_hitNormalLocal
                                                 : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                       r.m_hitNormalLocal;
            n = normalize(to_vec(bn));
            if (glm::dot(n, motion) > 0.0f) n = -n;
        }
        // Lets a mover that stands on a floor move along it, and one that touches a wall leave it,
        // instead of being stopped at fraction 0.
        if (glm::dot(n, motion) >= 0.0f) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        best = SweepHit{true, r.m_hitFraction, p, n, c};
        return m_closestHitFraction;
    }

    const Impl& impl;
    const btCollisionObject* self;
    Vec3 from;
    Vec3 to;
    float segment;
    SweepHit best;
};

// The deepest penetration into each other collider, pushing the mover out.
struct Physics::Impl::RecoverCallback : btCollisionWorld::ContactResultCallback {
    static constexpr float k_slop = 1e-4f;
    explicit RecoverCallback(const btCollisionObject* s) : self(s) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return obj != self && (obj->getUserIndex2() & k_flag_trigger) == 0;
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        const float d = cp.getDistance();
        // Overlaps up to k_slop are left alone. Otherwise rounding in a resting contact would
        // nudge the mover on every move.
        if (d >= -k_slop) return 0.0f;
        const bool self_first = w0->getCollisionObject() == self;
        const btCollisionObject* other = self_first ? w1->getCollisionObject() : w0->getCollisionObject();
        Vec3 n = to_vec(cp.m_normalWorldOnB);
        // Bullet's normal points toward the first object. When the mover is the second it is
        // reversed, so that it leads from the other object to the mover either way.
        if (!self_first) n = -n;
        // One entry per object, holding its deepest point. If each point were kept, a floor
        // touched at four points would push four times too far.
        for (int i = 0; i < count; ++i) {
            if (entries[static_cast<size_t>(i)].other != other) continue;
            if (d < entries[static_cast<size_t>(i)].depth) entries[static_cast<size_t>(i)] = Entry{other, d, n};
            return 0.0f;
        }
        if (count < static_cast<int>(entries.size())) entries[static_cast<size_t>(count++)] = Entry{other, d, n};
        return 0.0f;
    }

    struct Entry {
        const btCollisionObject* other = nullptr;
        float depth = 0.0f;
        Vec3 normal{0.0f};
    };
    const btCollisionObject* self;
    std::array<Entry, 16> entries{};
    int count = 0;
};

// Stands the capsule upright at `centre` and refreshes its bounding box, so that later queries by
// others find it there.
void Physics::Impl::set_mover_transform(ColliderRecord& m, Vec3 centre) {
    m.bt->setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(centre)));
    dynamics.updateSingleAabb(m.bt.get());
}

// Does not move the mover's Bullet object: the shape is swept on its own between the two places,
// and the callback leaves the object out.
SweepHit Physics::Impl::sweep(const ColliderRecord& m, Vec3 from, Vec3 to) {
    SweepCallback cb(*this, m.bt.get(), from, to, m.dims.segment);
    const btTransform a(btQuaternion::getIdentity(), to_bt(from));
    const btTransform b(btQuaternion::getIdentity(), to_bt(to));
    dynamics.convexSweepTest(static_cast<const btConvexShape*>(m.shape.get()), a, b, cb, 0.0f);
    return cb.best;
}

// Pushes the mover out of whatever it overlaps before it moves. Leaving one collider may press it
// into another, hence several rounds; the loop ends as soon as nothing overlaps. The Bullet object
// stays where it was last tested, and `move` puts it at the final place.
Vec3 Physics::Impl::recover(ColliderRecord& m, Vec3 position) {
    for (int i = 0; i < k_recover_iterations; ++i) {
        set_mover_transform(m, position);
        RecoverCallback cb(m.bt.get());
        dynamics.contactTest(m.bt.get(), cb);
        if (cb.count == 0) break;
        Vec3 push(0.0f);
        for (int k = 0; k < cb.count; ++k) {
            const auto& e = cb.entries[static_cast<size_t>(k)];
            // The depth is negative, so the minus sign makes the push point outward: depth -0.03
            // with an upward normal lifts the mover by 0.03.
            push += e.normal * -e.depth;
        }
        position += push;
    }
    return position;
}

// A contact on the rim of a walkable surface (the edge of a step or a ledge) has the rounded normal of the
// capsule, steeper than the surface itself. The mover stands on such a rim while it is stepping onto it:
// the rim lies ahead in the direction of its sideways motion, no higher above the capsule's lowest point
// at the start of the move than the step offset, and a probe straight down just beyond the contact point
// finds a walkable surface there. A rim behind the mover (walking off a ledge) holds nothing.
bool Physics::Impl::walkable_rim(const ColliderRecord& m, const MoveParams& mp, const SweepHit& h) const {
    constexpr float k_reach = 0.02f;
    // With the lowest point at 0 and a step offset of 0.3, a rim at 0.25 passes and one at 0.35
    // does not. The height at the start counts, not the present one, which a lift may have raised.
    if (h.point.y - mp.start_lowest > mp.step_offset) return false;
    // The contact normal runs from the rim to the capsule, so its reversed horizontal part leads
    // from the capsule across the rim. Straight above the rim there is no such direction and the
    // test fails.
    Vec3 away(-h.normal.x, 0.0f, -h.normal.z);
    const float len = magnitude(away);
    if (len <= k_tiny) return false;
    away /= len;
    if (glm::dot(away, mp.side_direction) <= 0.0f) return false;
    // The probe starts 0.02 beyond the rim and 0.02 above it and ends 0.02 below, so it finds the
    // surface the rim belongs to and nothing deeper.
    const Vec3 origin = h.point + away * k_reach + Vec3(0.0f, k_reach, 0.0f);
    const Vec3 end = origin - Vec3(0.0f, 2.0f * k_reach, 0.0f);
    RayCallback cb(*this, origin, k_all_layers);
    cb.ignore = m.bt.get();
    cb.skip_triggers = true;
    dynamics.rayTest(to_bt(origin), to_bt(end), cb);
    if (cb.collider == nullptr) return false;
    // The callback's normal has not been turned toward the ray as in `cast`, so just the size of
    // its y counts.
    return std::fabs(normalize(to_vec(cb.normal)).y) >= mp.cos_limit;
}

void Physics::Impl::record_hit(MoveAttempt& a, const SweepHit& h) {
    // The flags add up over all hits of the move. Any surface facing upward by more than rounding
    // counts as below, a steep slope too; `sides` is left for walls that are practically vertical.
    if (h.normal.y > 1e-3f) {
        a.flags |= k_collided_below;
    } else if (h.normal.y < -1e-3f) {
        a.flags |= k_collided_above;
    } else {
        a.flags |= k_collided_sides;
    }
    if (a.hit_count < k_max_move_hits) {
        a.hits[static_cast<size_t>(a.hit_count++)] = MoveHit{h.collider->handle, h.point, h.normal, a.travelled};
    }
}

// Collide and slide: each sweep stops a skin width short of what it hits and reports the hit, and the
// rest of the motion is projected onto the hit plane. Sideways, the mover climbs walkable planes (unless
// it is lifted for a step) and only slides along steeper ones: their upward part is dropped. Downward,
// a walkable surface or rim ends the motion (the mover stands there rather than sliding down it), and a
// steeper one is slid down.
void Physics::Impl::slide(ColliderRecord& m, const MoveParams& mp, Vec3 motion, Pass pass, bool stepping,
                          MoveAttempt& a) {
    Vec3 rest = motion;
    // Upward there is one try: a ceiling stops the motion, with no sliding along it.
    const int iterations = pass == Pass::up ? 1 : k_slide_iterations;
    for (int i = 0; i < iterations; ++i) {
        const float len = magnitude(rest);
        if (len <= k_tiny) return;
        const Vec3 dir = rest / len;
        // Sweeps a skin width farther than the motion, so a surface just beyond its end is noticed
        // and the gap to it kept.
        const SweepHit h = sweep(m, a.position, a.position + dir * (len + mp.skin));
        if (!h.hit) {
            a.position += rest;
            a.travelled += len;
            return;
        }
        // With length 1, skin 0.1 and a hit at fraction 0.5, the surface is 0.55 away and the
        // mover goes 0.45. Closer than a skin width the result would be negative, and the mover
        // stays where it is.
        const float travel = std::clamp(h.fraction * (len + mp.skin) - mp.skin, 0.0f, len);
        a.position += dir * travel;
        a.travelled += travel;
        record_hit(a, h);
        bool walkable = h.normal.y >= mp.cos_limit;
        if (pass == Pass::down) {
            if (walkable || walkable_rim(m, mp, h)) {
                a.standing = true;
                return;
            }
            // Just the first hit on the way down decides this; after it the mover has begun to
            // slide.
            if (stepping && i == 0) {
                // A step up that would land on something too steep: the move is made again without it.
                a.rejected = true;
                return;
            }
        } else if (pass == Pass::side && stepping) {
            walkable = false;  // lifted for a step: no climbing on top of the lift
        }
        rest = dir * (len - travel);
        // Removes the part that goes into the surface. Motion (1, 0, 0) against a 45 degree slope
        // with normal (-0.707, 0.707, 0) becomes (0.5, 0.5, 0): up the slope, with less horizontal
        // progress.
        rest -= h.normal * glm::dot(rest, h.normal);
        // On a slope too steep to climb, (0.5, 0.5, 0) first loses its rise. What is left, (0.5,
        // 0, 0), still runs into the slope, so the part against its horizontal normal is taken out
        // as well: here nothing remains, while motion across the slope would.
        if (!walkable && rest.y > 0.0f) {
            rest.y = 0.0f;
            Vec3 wall(h.normal.x, 0.0f, h.normal.z);
            const float wl = magnitude(wall);
            if (wl > k_tiny) {
                wall /= wl;
                const float into = glm::dot(rest, wall);
                if (into < 0.0f) rest -= wall * into;
            }
        }
    }
}

// Up, side and down passes. When stepping, the up pass also lifts by the step offset and the down pass
// lowers by what was lifted, so a ledge up to the step offset is stepped onto; a step that lands on a
// too-steep surface or rises more than the step offset is rejected.
void Physics::Impl::run_passes(ColliderRecord& m, MoveParams& mp, Vec3 start, Vec3 d, bool stepping,
                               MoveAttempt& a) {
    // Everything is reset because `move` may run the same attempt a second time.
    a.position = start;
    a.flags = 0;
    a.rejected = false;
    a.standing = false;
    a.travelled = 0.0f;
    a.hit_count = 0;
    const Vec3 side(d.x, 0.0f, d.z);
    mp.side_direction = normalize(side);
    // The bottom of the lower cap, with `start` as the capsule's centre.
    mp.start_lowest = start.y - mp.segment - mp.radius;
    const float up = std::max(d.y, 0.0f);
    const float down = std::max(-d.y, 0.0f);
    const float lift = stepping ? mp.step_offset : 0.0f;
    float lifted = 0.0f;
    if (up + lift > k_tiny) {
        const float before = a.position.y;
        slide(m, mp, Vec3(0.0f, up + lift, 0.0f), Pass::up, false, a);
        // What was gained beyond the upward motion asked for. Under a ceiling this is less than
        // the step offset, possibly 0, and the later passes then run as if not stepping.
        lifted = std::max(0.0f, a.position.y - before - up);
    }
    if (magnitude(side) > k_tiny) slide(m, mp, side, Pass::side, lifted > 0.0f, a);
    // Takes back the lift together with any fall. Where there was no ledge, the mover comes down
    // to the floor it left.
    if (down + lifted > k_tiny) {
        slide(m, mp, Vec3(0.0f, -(down + lifted), 0.0f), Pass::down, lifted > 0.0f, a);
    }
    // The small margin keeps rounding from rejecting a ledge of exactly the step offset.
    if (stepping && a.position.y - start.y > mp.step_offset + 1e-4f) a.rejected = true;
}

CollisionFlags Physics::Impl::move(CharacterController& cc, Vec3 d) {
    prepare(SyncMode::full);
    ColliderRecord* m = find_collider(cc.handle());
    // A controller that is not in the physics world, such as a disabled one, does not move and
    // reports no collisions.
    if (m == nullptr || !m->placed || !m->bt) {
        cc.velocity_ = Vec3(0.0f);
        cc.flags_ = k_collided_none;
        return k_collided_none;
    }
    const Node& n = nodes[static_cast<size_t>(m->node)];
    // The capsule's centre in the world, not the object's position. All passes work on the centre,
    // and the difference is carried over to the object at the end.
    const Vec3 start = n.position + n.basis * cc.center;
    const Vec3 from = recover(*m, start);
    MoveParams mp;
    mp.skin = std::max(cc.skin_width, 0.0f);
    mp.cos_limit = std::cos(std::clamp(cc.slope_limit, 0.0f, 180.0f) * k_deg_to_rad);
    mp.step_offset = std::max(cc.step_offset, 0.0f);
    mp.radius = m->dims.radius;
    mp.segment = m->dims.segment;
    // A step is tried only when the last move ended standing, this one does not go up, and there
    // is sideways motion. A jumping or falling mover therefore does not climb ledges.
    const bool stepping =
        mp.step_offset > 0.0f && cc.standing_ && d.y <= 0.0f && d.x * d.x + d.z * d.z > k_tiny * k_tiny;
    MoveAttempt attempt;
    run_passes(*m, mp, from, d, stepping, attempt);
    // The second run starts again from the same place and replaces the first one's position, flags
    // and hits.
    if (stepping && attempt.rejected) run_passes(*m, mp, from, d, false, attempt);

    const Vec3 end = attempt.position;
    set_mover_transform(*m, end);
    ObjectRef obj = cc.object();
    // The object moves by as much as the capsule's centre did. The push from `recover` is part of
    // that, since `start` was taken before it.
    obj.set_position(obj.position() + (end - start));
    const float dt = world.time().delta_time();
    // The velocity reached and not the one asked for: a mover held by a wall gets zero. A frame
    // time of 0 gives zero instead of a division by it.
    cc.velocity_ = dt > 0.0f ? (end - start) / dt : Vec3(0.0f);
    cc.flags_ = static_cast<CollisionFlags>(attempt.flags);
    cc.standing_ = attempt.standing;

    // Hit reports, in the order the hits happened, before the move returns.
    const Handle self = cc.handle();
    const Vec3 direction = normalize(d);
    for (int i = 0; i < attempt.hit_count; ++i) {
        const MoveHit& h = attempt.hits[static_cast<size_t>(i)];
        const Collider* other = world.component_as<Collider>(h.collider);
        if (other == nullptr) continue;
        ControllerHit hit;
        hit.controller = Ref<CharacterController>(&world, self);
        hit.collider = Ref<Collider>(&world, h.collider);
        hit.object = other->object();
        hit.point = h.point;
        hit.normal = h.normal;
        hit.move_direction = direction;
        hit.move_length = h.travelled;
        auto fn = [&](Component& comp) { comp.on_controller_collider_hit(hit); };
        send_to_object(obj, fn);
    }
    return static_cast<CollisionFlags>(attempt.flags);
}

// ------------------------------------------------------------------------------------- Records by handle

void Physics::Impl::remove_collider(Handle h) {
    auto it = std::lower_bound(colliders.begin(), colliders.end(), h,
                               [](const std::unique_ptr<ColliderRecord>& r, Handle k) { return r->handle < k; });
    if (it == colliders.end() || !((*it)->handle == h)) return;
    ColliderRecord& c = **it;
    if (c.body != nullptr) {
        // Its shape is in the body's compound: the body is made again without it.
        BodyRecord& b = *c.body;
        // Done at once and not left to the structure pass, because the body's member list and
        // compound point at the record that is about to be destroyed.
        remove_body(b);
        b.rebuild = true;
    } else {
        remove_standalone(c);
    }
    colliders.erase(it);
    structure_dirty = true;
}

// The freed members are placed again by the structure pass, on their own or in a dynamic body
// farther up. That pass also works out `wanted_body` anew before anything uses it.
void Physics::Impl::remove_body_record(Handle h) {
    auto it = std::lower_bound(bodies.begin(), bodies.end(), h,
                               [](const std::unique_ptr<BodyRecord>& r, Handle k) { return r->handle < k; });
    if (it == bodies.end() || !((*it)->handle == h)) return;
    remove_body(**it);
    bodies.erase(it);
    structure_dirty = true;
}

// -------------------------------------------------------------------------------------------- Service

Physics::Physics(World& world) : impl_(std::make_unique<Impl>(world)) {}

Physics::~Physics() {
    // Clears the entry only if it is this instance, so another one registered in the meantime
    // stays.
    if (impl_->world.services().physics == this) impl_->world.services().physics = nullptr;
}

// The list stays the caller's and must live until recording ends; null ends it.
void Physics::record_casts(std::vector<CastRecord>* out) { impl_->cast_records = out; }

bool Physics::raycast(Vec3 origin, Vec3 direction, float distance, RaycastHit* hit, uint32_t layer_mask) {
    if (impl_->cast_records != nullptr) {
        // Recorded with the arguments as given and before they are checked, so refused casts are
        // on the list too.
        impl_->cast_records->push_back(CastRecord{false, origin, Vec3(0.0f), direction, distance, hit != nullptr,
                                                  layer_mask});
    }
    // Reset first, so that a miss leaves no values from an earlier cast.
    if (hit != nullptr) *hit = RaycastHit{};
    const Vec3 dir = normalize(direction);
    // Written as a negated comparison so that a distance that is not a number is refused as well.
    if (!(distance > 0.0f) || (dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f)) return false;
    // The limit also turns an infinite distance into an end point that can be computed.
    return impl_->cast(origin, dir, std::min(distance, k_max_cast_distance), hit, layer_mask);
}

bool Physics::linecast(Vec3 from, Vec3 to, RaycastHit* hit, uint32_t layer_mask) {
    if (impl_->cast_records != nullptr) {
        impl_->cast_records->push_back(CastRecord{true, from, to, Vec3(0.0f), 0.0f, hit != nullptr, layer_mask});
    }
    if (hit != nullptr) *hit = RaycastHit{};
    const Vec3 d = to - from;
    const float len = magnitude(d);
    // Any length above 0 will do here, while raycast refuses directions too short for `normalize`.
    if (!(len > 0.0f)) return false;
    return impl_->cast(from, d / len, std::min(len, k_max_cast_distance), hit, layer_mask);
}

Vec3 Physics::gravity() const { return to_vec(impl_->dynamics.getGravity()); }

void Physics::set_gravity(Vec3 gravity) {
    impl_->dynamics.setGravity(to_bt(gravity));
    for (auto& b : impl_->bodies) {
        if (b->in_world && b->use_gravity) b->bt->activate(true);
    }
}

void Physics::draw_line(Vec3 from, Vec3 to, Color color) {
    if (Log* log = impl_->world.services().log) log->draw_line(from, to, color);
}

void Physics::set_debug_draw(bool on) { impl_->debug_draw = on; }
bool Physics::debug_draw() const { return impl_->debug_draw; }

void Physics::sync() { impl_->prepare(Impl::SyncMode::full); }

// Asks Bullet directly: no sync beforehand, no layers, and triggers and shapes round the origin
// are not left out. It therefore answers for the world as last synced, and `point` is written on a
// hit only.
bool Physics::baseline_ray_test(Vec3 from, Vec3 to, Vec3* point) const {
    const btVector3 a = to_bt(from);
    const btVector3 b = to_bt(to);
    btCollisionWorld::ClosestRayResultCallback cb(a, b);
    impl_->dynamics.rayTest(a, b, cb);
    if (cb.hasHit() && point != nullptr) *point = to_vec(cb.m_hitPointWorld);
    return cb.hasHit();
}

int Physics::simulated_object_count() const { return impl_->dynamics.getNumCollisionObjects(); }

void Physics::after_fixed_step(World&, float step) { impl_->step(step); }

void Physics::gui_passes(World& world) {
    if (!impl_->debug_draw) return;
    impl_->debug_drawer.log = world.services().log;
    if (impl_->debug_drawer.log == nullptr) return;
    // Brings in the present scene, so that the lines are drawn where the objects are and not where
    // the last step left them.
    impl_->prepare(Impl::SyncMode::full);
    impl_->dynamics.debugDrawWorld();
}

// Called with components of any type; both removals do nothing for a handle they have no record
// of.
void Physics::on_component_destroyed(World&, Component& component) {
    impl_->remove_collider(component.handle());
    impl_->remove_body_record(component.handle());
}

void Physics::on_scene_unload(World&) {
    // The unloaded objects' components leave one by one as they are disabled; what stays is placed again.
    impl_->structure_dirty = true;
}

// Adds a record and no Bullet object; that is made by the structure pass in the next sync.
// Attaching the same collider twice has no effect.
void Physics::attach(Collider& collider) {
    Impl& im = *impl_;
    const Handle h = collider.handle();
    if (im.find_collider(h) != nullptr) return;
    auto rec = std::make_unique<ColliderRecord>();
    rec->collider = &collider;
    rec->handle = h;
    rec->object = collider.object().handle();
    rec->kind = collider.kind();
    // Inserted at its sorted place, which the binary searches and the fixed order of work depend
    // on.
    auto it = std::lower_bound(im.colliders.begin(), im.colliders.end(), h,
                               [](const std::unique_ptr<ColliderRecord>& r, Handle k) { return r->handle < k; });
    im.colliders.insert(it, std::move(rec));
    im.structure_dirty = true;
}

void Physics::detach(Collider& collider) { impl_->remove_collider(collider.handle()); }

// Works like the collider version. A kinematic body is recorded too, so that a later switch to
// dynamic is noticed, but colliders below it stay standalone.
void Physics::attach(Rigidbody& body) {
    Impl& im = *impl_;
    const Handle h = body.handle();
    if (im.find_body(h) != nullptr) return;
    auto rec = std::make_unique<BodyRecord>();
    rec->rigidbody = &body;
    rec->handle = h;
    rec->object = body.object().handle();
    rec->dynamic = !body.is_kinematic;
    auto it = std::lower_bound(im.bodies.begin(), im.bodies.end(), h,
                               [](const std::unique_ptr<BodyRecord>& r, Handle k) { return r->handle < k; });
    im.bodies.insert(it, std::move(rec));
    im.structure_dirty = true;
}

void Physics::detach(Rigidbody& body) { impl_->remove_body_record(body.handle()); }

// While the body is simulated Bullet has the current value. Otherwise the stored one counts: the
// last one set, or the one remove_body saved.
Vec3 Physics::body_velocity(const Rigidbody& body) const {
    const BodyRecord* b = impl_->find_body(body.handle());
    if (b != nullptr && b->in_world) return to_vec(b->bt->getLinearVelocity());
    return body.velocity_;
}

void Physics::set_body_velocity(Rigidbody& body, Vec3 velocity) {
    // Stored in any case, so a velocity set before the body enters the world is the one add_body
    // gives it.
    body.velocity_ = velocity;
    BodyRecord* b = impl_->find_body(body.handle());
    if (b != nullptr && b->in_world) {
        b->bt->setLinearVelocity(to_bt(velocity));
        b->bt->activate(true);
    }
}

CollisionFlags Physics::move(CharacterController& controller, Vec3 displacement) {
    return impl_->move(controller, displacement);
}

// ----------------------------------------------------------------------------------------- Components

namespace {

Physics* physics_of(const Component& c) { return c.world().services().physics; }

struct Placement {
    Vec3 position{0.0f};
    glm::mat3 basis{1.0f};
    Vec3 scale{1.0f};
};

Placement placement_of(ObjectRef o) {
    const Mat4 m = o.local_to_world();
    // glm matrices are stored by column: the fourth column is the position, and the upper left 3 x
    // 3 part holds rotation and scale.
    return Placement{Vec3(m[3]), glm::mat3(m), o.lossy_scale()};
}

Bounds capsule_bounds(Vec3 centre, Vec3 axis, float radius, float segment) {
    const Vec3 a = centre + axis * segment;
    const Vec3 b = centre - axis * segment;
    // The box round the two cap centres, widened by the radius; this is exact for any direction of
    // the axis.
    return Bounds{glm::min(a, b) - Vec3(radius), glm::max(a, b) + Vec3(radius)};
}

// Local box around a built-in mesh (without the centre offset).
void mesh_local_box(const MeshCollider& m, Vec3& lo, Vec3& hi) {
    const float hx = std::fabs(m.size.x) * 0.5f;
    const float hz = std::fabs(m.size.z) * 0.5f;
    float y0 = 0.0f;
    float y1 = 0.0f;
    switch (m.shape) {
        case MeshShape::plane:
            break;
        case MeshShape::ramp:
            // The height has to follow the same formulas as build_triangles: with angle 45 and
            // size.z = 2 a ramp rises to 2 and a groove, whose sides run over half the length, to
            // 1.
            y1 = m.size.z * std::tan(m.angle * k_deg_to_rad);
            break;
        case MeshShape::groove:
            y1 = m.size.z * 0.5f * std::tan(m.angle * k_deg_to_rad);
            break;
        case MeshShape::step:
            y1 = m.size.y;
            break;
        case MeshShape::triangles: {
            if (m.vertices.empty()) {
                lo = hi = Vec3(0.0f);
                return;
            }
            lo = hi = m.vertices.front();
            for (const Vec3& v : m.vertices) {
                lo = glm::min(lo, v);
                hi = glm::max(hi, v);
            }
            return;
        }
    }
    // A negative angle or size puts the second height below 0, so the two are ordered here.
    lo = Vec3(-hx, std::min(y0, y1), -hz);
    hi = Vec3(hx, std::max(y0, y1), hz);
}

}  // namespace

void Collider::on_enable() {
    if (Physics* p = physics_of(*this)) p->attach(*this);
}

void Collider::on_disable() {
    if (Physics* p = physics_of(*this)) p->detach(*this);
}

Ref<Rigidbody> Collider::attached_rigidbody() const {
    // Starts at the collider's own object and takes the nearest body upward, kinematic or not.
    // nearest_dynamic_body, which decides about compounds, passes over kinematic ones.
    for (ObjectRef o = object(); o; o = o.parent()) {
        if (auto body = o.get<Rigidbody>()) return body;
    }
    return {};
}

Bounds BoxCollider::bounds() const {
    const Placement p = placement_of(object());
    const Vec3 c = p.position + p.basis * center;
    const Vec3 h = abs3(size) * 0.5f;
    Vec3 e(0.0f);
    for (int row = 0; row < 3; ++row) {
        // Adds up how far each half axis reaches along one world axis, which gives the exact box
        // without visiting the corners. The basis already holds the scale. A unit cube turned 45
        // degrees about Y reaches 0.707 * 0.5 + 0.707 * 0.5 = 0.707 along x.
        e[row] = std::fabs(p.basis[0][row]) * h.x + std::fabs(p.basis[1][row]) * h.y + std::fabs(p.basis[2][row]) * h.z;
    }
    return Bounds{c - e, c + e};
}

Bounds SphereCollider::bounds() const {
    const Placement p = placement_of(object());
    const Vec3 c = p.position + p.basis * center;
    const float r = std::fabs(radius) * max_abs(p.scale);
    return Bounds{c - Vec3(r), c + Vec3(r)};
}

Bounds CapsuleCollider::bounds() const {
    const Placement p = placement_of(object());
    const Vec3 s = abs3(p.scale);
    // The same rules as in wanted_dims; the two must change together, or the bounds no longer fit
    // the simulated shape.
    const float r = std::fabs(radius) * std::max(s.x, s.z);
    const float seg = std::max(0.0f, std::fabs(height) * s.y * 0.5f - r);
    return capsule_bounds(p.position + p.basis * center, object().rotation() * k_vec3_up, r, seg);
}

Bounds CharacterController::bounds() const {
    const Placement p = placement_of(object());
    const Vec3 s = abs3(p.scale);
    const float r = std::fabs(radius) * std::max(s.x, s.z);
    const float seg = std::max(0.0f, std::fabs(height) * s.y * 0.5f - r);
    // The axis is the world's up and not the object's, matching the upright capsule that
    // shape_world places.
    return capsule_bounds(p.position + p.basis * center, k_vec3_up, r, seg);
}

Bounds MeshCollider::bounds() const {
    const Mat4 m = object().local_to_world();
    Vec3 lo;
    Vec3 hi;
    mesh_local_box(*this, lo, hi);
    lo += center;
    hi += center;
    // Starts with corner 0, all low values, and the loop adds the other seven. The bits of i
    // choose the axes: 5 is binary 101, so high x, low y, high z. For a turned object this box can
    // be larger than the mesh needs.
    Bounds b{Vec3(m * Vec4(lo, 1.0f)), Vec3(m * Vec4(lo, 1.0f))};
    for (int i = 1; i < 8; ++i) {
        const Vec3 corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        const Vec3 w(m * Vec4(corner, 1.0f));
        b.min = glm::min(b.min, w);
        b.max = glm::max(b.max, w);
    }
    return b;
}

void MeshCollider::build_triangles(std::vector<Vec3>& out) const {
    out.clear();
    // Two triangles p0 p1 p2 and p0 p2 p3; corners given so that (p1 - p0) x (p2 - p0) faces outward.
    auto quad = [&out](Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3) {
        out.insert(out.end(), {p0, p1, p2, p0, p2, p3});
    };
    const float hx = size.x * 0.5f;
    const float hz = size.z * 0.5f;
    // Rise per unit of run: 1 at 45 degrees.
    const float slope = std::tan(angle * k_deg_to_rad);
    switch (shape) {
        case MeshShape::plane:
            quad({-hx, 0, -hz}, {-hx, 0, hz}, {hx, 0, hz}, {hx, 0, -hz});
            break;
        case MeshShape::ramp: {
            // The ramp climbs over its whole length along z. Just the slope is built, with no
            // underside or ends.
            const float top = size.z * slope;
            quad({-hx, 0, -hz}, {-hx, top, hz}, {hx, top, hz}, {hx, 0, -hz});
            break;
        }
        case MeshShape::groove: {
            // Each side runs over half the length, from the bottom line at y = 0 to the rim.
            const float rim = hz * slope;
            quad({-hx, 0, 0}, {-hx, rim, hz}, {hx, rim, hz}, {hx, 0, 0});
            quad({-hx, rim, -hz}, {-hx, 0, 0}, {hx, 0, 0}, {hx, rim, -hz});
            break;
        }
        case MeshShape::step: {
            const float h = size.y;
            // Three faces: the low floor behind z = 0, the upright wall at z = 0 facing back, and
            // the high floor in front at size.y.
            quad({-hx, 0, -hz}, {-hx, 0, 0}, {hx, 0, 0}, {hx, 0, -hz});
            quad({-hx, 0, 0}, {-hx, h, 0}, {hx, h, 0}, {hx, 0, 0});
            quad({-hx, h, 0}, {-hx, h, hz}, {hx, h, hz}, {hx, h, 0});
            break;
        }
        case MeshShape::triangles: {
            const std::string who = "MeshCollider on \"" + object().name() + "\"";
            if (triangles.size() % 3 != 0) {
                // Bad scene data is reported with the object's name. Both checks come before the
                // vertex is read, so a wrong index cannot reach past the list.
                throw BadInput(who + ": \"triangles\" holds " + std::to_string(triangles.size()) +
                               " indices, not a multiple of 3");
            }
            for (int index : triangles) {
                if (index < 0 || index >= static_cast<int>(vertices.size())) {
                    throw BadInput(who + ": triangle index " + std::to_string(index) + " is out of range (" +
                                   std::to_string(vertices.size()) + " vertices)");
                }
                out.push_back(vertices[static_cast<size_t>(index)]);
            }
            break;
        }
    }
}

Vec3 Rigidbody::velocity() const {
    if (const Physics* p = physics_of(*this)) return p->body_velocity(*this);
    return velocity_;
}

void Rigidbody::set_velocity(Vec3 velocity) {
    if (Physics* p = physics_of(*this)) {
        p->set_body_velocity(*this, velocity);
    } else {
        velocity_ = velocity;
    }
}

void Rigidbody::on_enable() {
    if (Physics* p = physics_of(*this)) p->attach(*this);
}

void Rigidbody::on_disable() {
    if (Physics* p = physics_of(*this)) p->detach(*this);
}

CollisionFlags CharacterController::move(Vec3 displacement) {
    if (Physics* p = physics_of(*this)) return p->move(*this, displacement);
    // Without a physics world the mover moves freely.
    velocity_ = Vec3(0.0f);
    flags_ = k_collided_none;
    // A disabled controller stays put here too, with its velocity and flags already cleared above.
    if (!is_active_and_enabled()) return k_collided_none;
    const ObjectRef o = object();
    o.set_position(o.position() + displacement);
    const float dt = world().time().delta_time();
    if (dt > 0.0f) velocity_ = displacement / dt;
    return k_collided_none;
}

void BoxCollider::describe(TypeBuilder<BoxCollider>& t) {
    // `center` and `is_trigger` are declared in Collider, so the pointers to them are pointers to
    // members of Collider. The field's type is therefore written out, unlike for the collider's
    // own fields.
    t.field<Vec3>("center", &BoxCollider::center)
        .field<bool>("isTrigger", &BoxCollider::is_trigger)
        .field("size", &BoxCollider::size);
}

void SphereCollider::describe(TypeBuilder<SphereCollider>& t) {
    t.field<Vec3>("center", &SphereCollider::center)
        .field<bool>("isTrigger", &SphereCollider::is_trigger)
        .field("radius", &SphereCollider::radius);
}

void CapsuleCollider::describe(TypeBuilder<CapsuleCollider>& t) {
    t.field<Vec3>("center", &CapsuleCollider::center)
        .field<bool>("isTrigger", &CapsuleCollider::is_trigger)
        .field("radius", &CapsuleCollider::radius)
        .field("height", &CapsuleCollider::height);
}

void MeshCollider::describe(TypeBuilder<MeshCollider>& t) {
    t.field<Vec3>("center", &MeshCollider::center)
        .field<bool>("isTrigger", &MeshCollider::is_trigger)
        .field("shape", &MeshCollider::shape)
        .field("size", &MeshCollider::size)
        .field("angle", &MeshCollider::angle)
        .field("vertices", &MeshCollider::vertices)
        .field("triangles", &MeshCollider::triangles);
}

void Rigidbody::describe(TypeBuilder<Rigidbody>& t) {
    // These settings may be changed at any time. The next full sync compares them with the body's
    // record and applies what differs.
    t.field("mass", &Rigidbody::mass)
        .field("isKinematic", &Rigidbody::is_kinematic)
        .field("useGravity", &Rigidbody::use_gravity)
        .field("freezeRotation", &Rigidbody::freeze_rotation);
}

void CharacterController::describe(TypeBuilder<CharacterController>& t) {
    t.field<Vec3>("center", &CharacterController::center)
        .field<bool>("isTrigger", &CharacterController::is_trigger)
        .field("radius", &CharacterController::radius)
        .field("height", &CharacterController::height)
        .field("slopeLimit", &CharacterController::slope_limit)
        .field("stepOffset", &CharacterController::step_offset)
        .field("skinWidth", &CharacterController::skin_width);
}

void register_physics_types(TypeRegistry& types) {
    types.add<BoxCollider>("BoxCollider");
    types.add<SphereCollider>("SphereCollider");
    types.add<CapsuleCollider>("CapsuleCollider");
    types.add<MeshCollider>("MeshCollider");
    types.add<Rigidbody>("Rigidbody");
    types.add<CharacterController>("CharacterController");
}

// On a wrong type or an unknown name the error goes to the load context and `out` keeps the value
// it had.
void FieldCodec<MeshShape>::read(MeshShape& out, const nlohmann::json& v, LoadContext& ctx) {
    static constexpr const char* k_expected = "expected a mesh shape: \"plane\", \"ramp\", \"groove\", \"step\" or \"triangles\"";
    if (!v.is_string()) return ctx.error(k_expected);
    const std::string name = v.get<std::string>();
    if (name == "plane") {
        out = MeshShape::plane;
    } else if (name == "ramp") {
        out = MeshShape::ramp;
    } else if (name == "groove") {
        out = MeshShape::groove;
    } else if (name == "step") {
        out = MeshShape::step;
    } else if (name == "triangles") {
        out = MeshShape::triangles;
    } else {
        ctx.error("unknown mesh shape \"" + name + "\"; " + k_expected);
    }
}

}  // namespace platform
