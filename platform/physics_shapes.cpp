// Bullet shapes of the colliders: building and resizing them, mesh geometry, their placements.

#include "platform/physics_internal.h"

namespace platform {

// Turns collider components and node scales into Bullet shapes and says where those shapes stand.
// Sizes go through `Dims`: `wanted_dims` computes them from the component, `make_primitive` or
// `resize_primitive` applies them, and `c.dims` records what the shape was last given, so a plain
// comparison tells whether a resize is due. Meshes skip `Dims` and hold their own vertex data,
// with the scale applied by a wrapper shape. World scale is already inside the sizes, so the
// transforms built here carry only rotation and translation, and `contains` can test a point
// directly against `c.dims`.
Dims Physics::Impl::wanted_dims(const ColliderRecord& c, Vec3 scale) const {
    Dims d;
    const Vec3 s = abs3(scale);
    switch (c.kind) {
        case ColliderKind::box: {
            const auto& box = static_cast<const BoxCollider&>(*c.collider);
            d.half = abs3(box.size) * s * 0.5f;
            break;
        }
        case ColliderKind::sphere: {
            const auto& sphere = static_cast<const SphereCollider&>(*c.collider);
            d.radius = std::fabs(sphere.radius) * max_abs(s);
            break;
        }
        case ColliderKind::capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(*c.collider);
            d.radius = std::fabs(cap.radius) * std::max(s.x, s.z);
            // The segment is half the length of the straight part, and the height includes both
            // round caps. Height 2 and radius 0.5 at scale 1 give 2 * 0.5 - 0.5 = 0.5. Height 0.6
            // would give -0.2, which is clamped to 0 and leaves a sphere that is taller than the
            // height asked for.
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
        // Capsules and controllers share this case. Bullet wants the full distance between the cap
        // centres, hence the doubled segment. A mesh must not get here, since it would come out as
        // a capsule.
        default:
            return std::make_unique<btCapsuleShape>(d.radius, d.segment * 2.0f);
    }
}

// New sizes without a new allocation: the shape is made again in its own storage, so every Bullet
// object that points at it stays valid.
void Physics::Impl::resize_primitive(ColliderRecord& c, const Dims& d) const {
    // The casts below rely on `c.kind` being the kind the shape was made with. Bullet's cached
    // bounds are not refreshed here, so for an object already in the world the caller must update
    // its AABB afterwards, as `sync_records` does.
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
        // The centre is baked into the vertices, which is why `shape_world` leaves it out for
        // meshes. Corners are not shared: each gets its own vertex, and the indices simply count
        // up.
        const Vec3 p = corners[i] + mesh.center;
        c.mesh_vertices.push_back(p.x);
        c.mesh_vertices.push_back(p.y);
        c.mesh_vertices.push_back(p.z);
        c.mesh_indices.push_back(static_cast<int>(i));
    }
    // Users go before what they use: the scaled shape points at the base shape, and the base at
    // the edge map and the vertex array.
    c.shape.reset();
    c.mesh_base.reset();
    c.mesh_edges.reset();
    c.mesh_array.reset();
    const int triangles = static_cast<int>(corners.size() / 3);
    // With no whole triangle the record is left without a shape, which callers read as a mesh that
    // stays out of the world.
    if (triangles == 0) return false;
    // Bullet keeps these pointers and copies nothing, so both vectors must stay unchanged for as
    // long as the shape lives.
    c.mesh_array = std::make_unique<btTriangleIndexVertexArray>(
        triangles, c.mesh_indices.data(), static_cast<int>(3 * sizeof(int)), static_cast<int>(corners.size()),
        c.mesh_vertices.data(), static_cast<int>(3 * sizeof(btScalar)));
    c.mesh_base = std::make_unique<btBvhTriangleMeshShape>(c.mesh_array.get(), true);
    // Where two triangles meet, a contact's normal is worked out from one triangle alone and leans across
    // the edge; the edge angles let the contacts near an edge take the surface's own normal (see
    // `adjust_mesh_contact`).
    c.mesh_edges = std::make_unique<btTriangleInfoMap>();
    btGenerateInternalEdgeInfo(c.mesh_base.get(), c.mesh_edges.get());
    c.shape = std::make_unique<btScaledBvhTriangleMeshShape>(c.mesh_base.get(), to_bt(c.scale));
    return true;
}

// World transform of a collider's shape given its object's node.
btTransform Physics::Impl::shape_world(const ColliderRecord& c, const Node& n) const {
    switch (c.kind) {
        case ColliderKind::mesh:
            return to_bt(n.position, n.rotation);
        case ColliderKind::controller:
            // The controller's capsule stays upright whatever the node's rotation; only its centre
            // offset follows the node.
            return btTransform(btQuaternion::getIdentity(), to_bt(n.position + n.basis * c.collider->center));
        default:
            return to_bt(n.position + n.basis * c.collider->center, n.rotation);
    }
}

// World transform of a placed collider's shape as Bullet has it now.
btTransform Physics::Impl::placed_world(const ColliderRecord& c) const {
    if (c.body != nullptr && c.body->bt) {
        // For a member, `c.child` must be its index in the compound. Going through the body gives
        // the simulated pose, which can be ahead of the node's.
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
    // The offset is turned into the body's unscaled frame. With an unrotated body at (10, 0, 0)
    // and a collider centre at (10, 2, 0), the child sits at (0, 2, 0).
    const Node& bn = nodes[static_cast<size_t>(b.node)];
    const Quat inv = glm::inverse(bn.rotation);
    const Vec3 origin = cn.position + cn.basis * c.collider->center;
    return to_bt(inv * (origin - bn.position), inv * cn.rotation);
}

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
            // Clamping y finds the nearest point on the capsule's axis. With radius 0.5 and
            // segment 0.5, the point (0, 0.9, 0) clamps to y = 0.5, lies 0.4 away and is inside.
            const float y = std::clamp(local.y(), -c.dims.segment, c.dims.segment);
            const btVector3 off(local.x(), local.y() - y, local.z());
            return off.length2() <= (c.dims.radius + e) * (c.dims.radius + e);
        }
    }
}

}  // namespace platform
