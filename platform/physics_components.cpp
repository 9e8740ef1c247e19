// Collider, rigid body and mover component methods, bounds, scene fields and registration.

#include "platform/physics_internal.h"

#include "platform/error.h"
#include "platform/services.h"
#include "platform/time.h"

#include <string>

namespace platform {

namespace {

// Implements the component side of physics. Enabling, disabling, velocity and move calls look up
// the world's Physics service each time and pass the work to it, with a fallback or no action when
// there is none. Bounds are computed from the object's current placement and the component's own
// fields, without asking the simulation. The rest builds the triangles of the mesh shapes and ties
// fields, types and shapes to their names in scene files.
Physics* physics_of(const Component& c) { return c.world().services().physics; }

struct Placement {
    Vec3 position{0.0f};
    glm::mat3 basis{1.0f};
    Vec3 scale{1.0f};
};

// Column 3 of the matrix is the position. The upper 3 x 3 part holds rotation and scale together,
// so basis * center is already scaled; the separate scale serves shapes that need only a scaled
// radius or height.
Placement placement_of(ObjectRef o) {
    const Mat4 m = o.local_to_world();
    return Placement{Vec3(m[3]), glm::mat3(m), o.lossy_scale()};
}

// The segment is half the distance between the cap centres, and the box around both centres is
// grown by the radius. An upright capsule at the origin with radius 0.5 and segment 0.5 spans y
// from -1 to 1.
Bounds capsule_bounds(Vec3 centre, Vec3 axis, float radius, float segment) {
    const Vec3 a = centre + axis * segment;
    const Vec3 b = centre - axis * segment;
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
            y1 = m.size.z * std::tan(m.angle * k_deg_to_rad);
            break;
        case MeshShape::groove:
            // Each side of the groove runs over only half of size.z: with size.z 10 and 45 degrees
            // the rim is at 5, while a ramp would reach 10.
            y1 = m.size.z * 0.5f * std::tan(m.angle * k_deg_to_rad);
            break;
        case MeshShape::step:
            y1 = m.size.y;
            break;
        case MeshShape::triangles: {
            // Calling front() on an empty vector is undefined, so a mesh without vertices gets a
            // box shrunk to a point.
            if (m.vertices.empty()) {
                lo = hi = Vec3(0.0f);
                return;
            }
            lo = hi = m.vertices.front();
            // Every vertex counts here, even one that no triangle uses.
            for (const Vec3& v : m.vertices) {
                lo = glm::min(lo, v);
                hi = glm::max(hi, v);
            }
            return;
        }
    }
    // A negative angle or step height puts y1 below 0, so the two heights are sorted to keep lo
    // under hi.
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
    // The object itself is looked at first, and the walk ends when parent() gives a null reference
    // at the root.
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
        // Each term is how far one local half axis reaches along this world axis; the absolute
        // values pick the farthest corner. A unit cube turned 45 degrees about Y gets 0.354 + 0 +
        // 0.354 = 0.707 along x.
        e[row] = std::fabs(p.basis[0][row]) * h.x + std::fabs(p.basis[1][row]) * h.y + std::fabs(p.basis[2][row]) * h.z;
    }
    return Bounds{c - e, c + e};
}

Bounds SphereCollider::bounds() const {
    const Placement p = placement_of(object());
    const Vec3 c = p.position + p.basis * center;
    // A radius of 0.5 at scale (1, 3, 2) gives 1.5, since a sphere stays round under uneven scale.
    const float r = std::fabs(radius) * max_abs(p.scale);
    return Bounds{c - Vec3(r), c + Vec3(r)};
}

Bounds CapsuleCollider::bounds() const {
    const Placement p = placement_of(object());
    const Vec3 s = abs3(p.scale);
    const float r = std::fabs(radius) * std::max(s.x, s.z);
    // Half the scaled height less one cap: height 2 and radius 0.5 at scale 1 leave 0.5. When the
    // caps need more than the height, the clamp to 0 leaves a sphere of radius r.
    const float seg = std::max(0.0f, std::fabs(height) * s.y * 0.5f - r);
    return capsule_bounds(p.position + p.basis * center, object().rotation() * k_vec3_up, r, seg);
}

Bounds CharacterController::bounds() const {
    const Placement p = placement_of(object());
    const Vec3 s = abs3(p.scale);
    const float r = std::fabs(radius) * std::max(s.x, s.z);
    const float seg = std::max(0.0f, std::fabs(height) * s.y * 0.5f - r);
    // The world's up axis is used in place of the object's rotation, so the capsule stays upright
    // however the object is turned. The centre offset still turns with the object.
    return capsule_bounds(p.position + p.basis * center, k_vec3_up, r, seg);
}

Bounds MeshCollider::bounds() const {
    const Mat4 m = object().local_to_world();
    Vec3 lo;
    Vec3 hi;
    mesh_local_box(*this, lo, hi);
    lo += center;
    hi += center;
    // Both ends start at corner 0, which is why the loop begins at 1. Starting from zero would
    // pull the world origin into the box.
    Bounds b{Vec3(m * Vec4(lo, 1.0f)), Vec3(m * Vec4(lo, 1.0f))};
    for (int i = 1; i < 8; ++i) {
        // The bits of i choose the side on each axis: 5 is binary 101, giving hi.x, lo.y, hi.z.
        const Vec3 corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        const Vec3 w(m * Vec4(corner, 1.0f));
        b.min = glm::min(b.min, w);
        b.max = glm::max(b.max, w);
    }
    return b;
}

// Replaces the contents of out, without adding center to the corners. The heights used here must
// agree with mesh_local_box, or bounds() would no longer enclose the triangles.
void MeshCollider::build_triangles(std::vector<Vec3>& out) const {
    out.clear();
    // Two triangles p0 p1 p2 and p0 p2 p3; corners given so that (p1 - p0) x (p2 - p0) faces outward.
    auto quad = [&out](Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3) {
        out.insert(out.end(), {p0, p1, p2, p0, p2, p3});
    };
    const float hx = size.x * 0.5f;
    const float hz = size.z * 0.5f;
    const float slope = std::tan(angle * k_deg_to_rad);
    switch (shape) {
        case MeshShape::plane:
            // With size 10 the edges from p0 are (0, 0, 10) and (10, 0, 10), whose cross product
            // (0, 100, 0) points up. Another corner order could turn the face over.
            quad({-hx, 0, -hz}, {-hx, 0, hz}, {hx, 0, hz}, {hx, 0, -hz});
            break;
        case MeshShape::ramp: {
            const float top = size.z * slope;
            quad({-hx, 0, -hz}, {-hx, top, hz}, {hx, top, hz}, {hx, 0, -hz});
            break;
        }
        case MeshShape::groove: {
            // Both slopes share the line z = 0 at height 0, and their corners run in the same
            // order along z, so both normals point upward and lean toward the middle.
            const float rim = hz * slope;
            quad({-hx, 0, 0}, {-hx, rim, hz}, {hx, rim, hz}, {hx, 0, 0});
            quad({-hx, rim, -hz}, {-hx, 0, 0}, {hx, 0, 0}, {hx, rim, -hz});
            break;
        }
        case MeshShape::step: {
            const float h = size.y;
            quad({-hx, 0, -hz}, {-hx, 0, 0}, {hx, 0, 0}, {hx, 0, -hz});
            // The wall shares its lower edge with the first floor and its upper edge with the
            // second, which leaves no gap at z = 0.
            quad({-hx, 0, 0}, {-hx, h, 0}, {hx, h, 0}, {hx, 0, 0});
            quad({-hx, h, 0}, {-hx, h, hz}, {hx, h, hz}, {hx, h, 0});
            break;
        }
        case MeshShape::triangles: {
            const std::string who = "MeshCollider on \"" + object().name() + "\"";
            if (triangles.size() % 3 != 0) {
                throw BadInput(who + ": \"triangles\" holds " + std::to_string(triangles.size()) +
                               " indices, not a multiple of 3");
            }
            for (int index : triangles) {
                // The sign is tested before the cast to size_t, where a negative index would
                // become a huge one. With 4 vertices, 0 to 3 pass. Corners before the bad index
                // are already in out when this throws.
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
        // This call writes velocity_ as well, so the held value is current in both branches.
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
    // Velocity and flags are reset before the enabled test, so a move on a disabled mover leaves
    // nothing behind from an earlier move.
    flags_ = k_collided_none;
    if (!is_active_and_enabled()) return k_collided_none;
    const ObjectRef o = object();
    o.set_position(o.position() + displacement);
    const float dt = world().time().delta_time();
    // With a zero time step the velocity stays zero instead of being divided by it. A displacement
    // of 0.1 in 0.02 seconds gives 5 units per second.
    if (dt > 0.0f) velocity_ = displacement / dt;
    return k_collided_none;
}

void BoxCollider::describe(TypeBuilder<BoxCollider>& t) {
    // The inherited members have the type of a pointer to a member of Collider, so their field
    // type is spelled out; the class's own members leave it to be deduced.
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

void FieldCodec<MeshShape>::read(MeshShape& out, const nlohmann::json& v, LoadContext& ctx) {
    static constexpr const char* k_expected = "expected a mesh shape: \"plane\", \"ramp\", \"groove\", \"step\" or \"triangles\"";
    // An error leaves out untouched, here and for an unknown name, so the field keeps the shape it
    // had. Names are compared exactly, so "Plane" is an error.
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
