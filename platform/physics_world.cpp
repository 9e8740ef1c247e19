// The Bullet world of the physics service and its records by handle.

#include "platform/physics_internal.h"

namespace platform {

namespace {

// Bullet calls this for every new contact point of an object flagged for it: the meshes. A triangle mesh
// is always the second object of its contact points with a convex shape. A point near an edge shared
// with another triangle gets the normal that the triangles' edge angles allow: on a flat or smooth
// surface that is the triangle's own normal, so nothing is pushed sideways across the edge.
bool adjust_mesh_contact(btManifoldPoint& point, const btCollisionObjectWrapper* first, int, int,
                         const btCollisionObjectWrapper* second, int second_part, int second_index) {
    if (second->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE) {
        btAdjustInternalEdgeContacts(point, second, first, second_part, second_index);
    }
    return false;  // the return value is not used by Bullet
}

}  // namespace

Physics::Impl::Impl(World& w) : world(w) {
    gContactAddedCallback = adjust_mesh_contact;
    dynamics.setGravity(btVector3(0.0f, k_default_gravity, 0.0f));
    dynamics.getPairCache()->setOverlapFilterCallback(&pair_filter);
    dynamics.setDebugDrawer(&debug_drawer);
    colliders.reserve(256);
    bodies.reserve(32);
    nodes.reserve(256);
    touching.reserve(64);
    touching_now.reserve(64);
    began.reserve(64);
    contacts.reserve(256);
    contact_points.reserve(64);
}

Physics::Impl::~Impl() {
    for (auto& b : bodies) {
        if (b->in_world) dynamics.removeRigidBody(b->bt.get());
    }
    for (auto& c : colliders) {
        if (c->bt && c->placed) dynamics.removeCollisionObject(c->bt.get());
    }
}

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

ColliderRecord* Physics::Impl::resolve(const btCollisionObject* object, int child) const {
    if (object == nullptr) return nullptr;
    if (object->getUserIndex() == k_owner_collider) return static_cast<ColliderRecord*>(object->getUserPointer());
    auto* b = static_cast<BodyRecord*>(object->getUserPointer());
    if (b == nullptr || child < 0 || child >= static_cast<int>(b->members.size())) return nullptr;
    return b->members[static_cast<size_t>(child)];
}

void Physics::Impl::remove_collider(Handle h) {
    auto it = std::lower_bound(colliders.begin(), colliders.end(), h,
                               [](const std::unique_ptr<ColliderRecord>& r, Handle k) { return r->handle < k; });
    if (it == colliders.end() || !((*it)->handle == h)) return;
    ColliderRecord& c = **it;
    if (c.body != nullptr) {
        // Its shape is in the body's compound: the body is made again without it.
        BodyRecord& b = *c.body;
        remove_body(b);
        b.rebuild = true;
    } else {
        remove_standalone(c);
    }
    colliders.erase(it);
    structure_dirty = true;
}

void Physics::Impl::remove_body_record(Handle h) {
    auto it = std::lower_bound(bodies.begin(), bodies.end(), h,
                               [](const std::unique_ptr<BodyRecord>& r, Handle k) { return r->handle < k; });
    if (it == bodies.end() || !((*it)->handle == h)) return;
    remove_body(**it);
    bodies.erase(it);
    structure_dirty = true;
}

}  // namespace platform
