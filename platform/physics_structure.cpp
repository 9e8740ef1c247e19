// Which Bullet objects exist: standalone colliders, and bodies with their compound shapes.

#include "platform/physics_internal.h"

namespace platform {

// Decides which colliders and rigid bodies are present in the Bullet world and moves them in and
// out of it. `rebuild_structure` drives the pass: it matches each collider that can join with the
// nearest dynamic body on its object or above, takes out what changed, rebuilds the node list,
// then adds what is lacking. The order matters, because shapes are resized and compounds refilled
// only while their owners are out of the world, and placing needs fresh nodes. Bullet objects and
// shapes stay in their records after removal and are reused on the next add.
int Physics::Impl::node_for(Handle object) {
    ObjectData* d = world.object_data(object);
    if (d == nullptr) return -1;
    if (node_slots.size() <= object.index) node_slots.resize(object.index + 1);
    NodeSlot& slot = node_slots[object.index];
    // A slot counts only if it was written in this build and for this generation of the object
    // index. Raising `node_build` therefore voids the whole table without clearing it.
    if (slot.build == node_build && slot.generation == object.generation) return slot.index;
    // The parent is pushed first, so parents stand before children in `nodes` and `update_nodes`
    // can place everything in one forward walk.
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
    ++node_build;
    // Objects shared by several records, or serving as a common ancestor, get one node. A record
    // whose object no longer exists gets -1 and is passed over when adding.
    for (auto& c : colliders) c->node = node_for(c->object);
    for (auto& b : bodies) b->node = node_for(b->object);
}

BodyRecord* Physics::Impl::nearest_dynamic_body(Handle object) {
    for (ObjectData* d = world.object_data(object); d != nullptr; d = world.object_data(d->parent)) {
        // `body_slots` is filled only during part of `rebuild_structure`, so this search is valid
        // only there. Comparing the whole handle rejects a slot whose index matches but whose
        // object differs.
        if (object.index < body_slots.size() && body_slots[object.index] != nullptr &&
            body_slots[object.index]->object == object) {
            return body_slots[object.index];
        }
        object = d->parent;
    }
    return nullptr;
}

void Physics::Impl::remove_standalone(ColliderRecord& c) {
    // Only for colliders outside a body: a member is also marked as placed, but its own `bt`, if
    // it has one, is not in the world.
    if (c.placed && c.bt) dynamics.removeCollisionObject(c.bt.get());
    c.placed = false;
}

void Physics::Impl::place_standalone(ColliderRecord& c) {
    const Node& n = nodes[static_cast<size_t>(c.node)];
    c.trigger = c.collider->is_trigger;
    c.center = c.collider->center;
    if (c.kind == ColliderKind::mesh) {
        // The record stays unplaced, and `sync_records` does not ask for another structure pass
        // over a mesh without a shape.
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
        // Contacts and queries lead back to the record through this pointer, so the record must
        // keep its address while the object exists.
        c.bt->setUserPointer(&c);
        c.bt->setUserIndex(k_owner_collider);
    }
    c.bt->setCollisionShape(c.shape.get());
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    // A trigger still produces contact points, which `collect_reports` turns into touching pairs,
    // but it pushes nothing.
    if (c.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // A mesh's contacts pass through `adjust_mesh_contact` as they are made.
    if (c.kind == ColliderKind::mesh && !c.trigger) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    c.bt->setCollisionFlags(flags);
    c.bt->setUserIndex2(c.trigger ? k_flag_trigger : 0);
    c.bt->setFriction(0.6f);
    // The transform must be set before the add, because Bullet computes the object's first bounds
    // from it.
    c.bt->setWorldTransform(shape_world(c, n));
    dynamics.addCollisionObject(c.bt.get());
    c.body = nullptr;
    c.child = -1;
    c.placed = true;
}

void Physics::Impl::apply_body_params(BodyRecord& b) {
    Rigidbody& rb = *b.rigidbody;
    // Bullet takes a mass of 0 as a static body, so zero and negative masses are raised to a tiny
    // positive one. `sync_records` compares against the same clamp; if the two differed, the
    // settings would be applied again on every full sync.
    b.mass = std::max(rb.mass, 1e-7f);
    b.use_gravity = rb.use_gravity;
    b.freeze_rotation = rb.freeze_rotation;
    btRigidBody& body = *b.bt;
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    // Without child shapes the inertia stays zero, which Bullet turns into a zero inverse inertia:
    // torques then do not spin the body.
    if (b.compound && b.compound->getNumChildShapes() > 0) b.compound->calculateLocalInertia(b.mass, inertia);
    body.setMassProps(b.mass, inertia);
    body.updateInertiaTensor();
    body.setAngularFactor(b.freeze_rotation ? 0.0f : 1.0f);
    if (b.use_gravity) {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(dynamics.getGravity());
    } else {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        // The flag only stops the world from assigning its gravity. What `addRigidBody` has
        // already stored must be cleared by hand.
        body.setGravity(btVector3(0.0f, 0.0f, 0.0f));
    }
}

void Physics::Impl::remove_body(BodyRecord& b) {
    if (b.in_world) {
        // Velocities are saved before removal and restored by `add_body`, so a body rebuilt in
        // mid-motion, say for a new member, keeps moving.
        b.rigidbody->velocity_ = to_vec(b.bt->getLinearVelocity());
        b.angular_velocity = to_vec(b.bt->getAngularVelocity());
        dynamics.removeRigidBody(b.bt.get());
        b.in_world = false;
    }
    for (ColliderRecord* m : b.members) {
        m->body = nullptr;
        m->child = -1;
        m->placed = false;
    }
    b.members.clear();
    // The compound is emptied but kept. It does not own its children; the shapes belong to the
    // collider records.
    if (b.compound) {
        while (b.compound->getNumChildShapes() > 0) b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
    }
}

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
        // The index is taken before the push, so it equals the member's place in `b.members`. The
        // compound is filled in that same order below, and `placed_world` and `sync_records`
        // depend on the match. The list must be empty on entry, as `remove_body` leaves it.
        c->child = static_cast<int>(b.members.size());
        c->placed = true;
        b.members.push_back(c.get());
    }
    for (ColliderRecord* m : b.members) b.compound->addChildShape(child_local(*m, b), m->shape.get());
    btCollisionShape* shape = b.compound.get();
    // A body without colliders still moves and falls, but Bullet needs some shape for it, so it
    // gets one that touches nothing.
    if (b.members.empty()) {
        if (!b.empty) b.empty = std::make_unique<btEmptyShape>();
        shape = b.empty.get();
    }
    if (!b.bt) {
        // The mass of 1 is provisional and makes the body count as dynamic when added;
        // `apply_body_params` sets the real one. There is no motion state, so poses are written
        // and read directly on the body.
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
    b.bt->setInterpolationWorldTransform(t);
    dynamics.addRigidBody(b.bt.get());
    // This has to follow `addRigidBody`, which may assign world gravity, and the transform, from
    // which the world inertia is derived.
    apply_body_params(b);
    b.bt->setLinearVelocity(to_bt(b.rigidbody->velocity_));
    // A zero angular factor blocks new spin but does not remove existing spin, so a frozen body
    // starts from zero.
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
        if (dynamic != b->dynamic) b->rebuild = true;
        b->dynamic = dynamic;
        // A kinematic body gets no slot, so colliders below it look further up and may join a
        // dynamic body on an ancestor.
        if (!dynamic) continue;
        if (body_slots.size() <= b->object.index) body_slots.resize(b->object.index + 1, nullptr);
        body_slots[b->object.index] = b.get();
    }
    for (auto& c : colliders) {
        const bool can_join = is_primitive(c->kind) && !c->collider->is_trigger;
        c->wanted_body = can_join ? nearest_dynamic_body(c->object) : nullptr;
        // Both the old and the new owner are rebuilt, since each one's compound changes.
        if (c->wanted_body != c->body) {
            if (c->body != nullptr) c->body->rebuild = true;
            if (c->wanted_body != nullptr) c->wanted_body->rebuild = true;
        }
        if (c->wanted_body != nullptr && !c->placed) c->wanted_body->rebuild = true;
    }
    for (auto& b : bodies) {
        // Only the entries filled above are reset, which leaves the table all null for the next
        // pass and keeps no pointers to records.
        if (b->dynamic && b->object.index < body_slots.size()) body_slots[b->object.index] = nullptr;
    }
    // Removals.
    for (auto& b : bodies) {
        if (b->in_world && (b->rebuild || !b->dynamic)) remove_body(*b);
    }
    for (auto& c : colliders) {
        // Bodies were taken out first, so colliders they released have no body by now. Those still
        // attached belong to an untouched body and must be left alone.
        if (c->body != nullptr) continue;
        // A changed trigger flag forces a removal, because the collision flags are set when the
        // collider is placed.
        const bool stays = c->placed && c->wanted_body == nullptr && c->trigger == c->collider->is_trigger;
        if (!stays) remove_standalone(*c);
    }
    // Nodes for every record, with their world placement.
    rebuild_nodes();
    update_nodes();  // every node is new: all of them get their world placement
    // Additions, bodies and standalone colliders merged in handle order.
    size_t bi = 0;
    size_t ci = 0;
    while (bi < bodies.size() || ci < colliders.size()) {
        // Merges two lists that must each be in handle order. Bodies 3 and 8 with colliders 5 and
        // 9 are visited as 3, 5, 8, 9.
        const bool take_body =
            bi < bodies.size() && (ci >= colliders.size() || bodies[bi]->handle < colliders[ci]->handle);
        if (take_body) {
            BodyRecord& b = *bodies[bi++];
            if (b.dynamic && !b.in_world && b.node >= 0) add_body(b);
        } else {
            ColliderRecord& c = *colliders[ci++];
            // A collider that wants a body is skipped even if it is not placed yet, because
            // `add_body` brings in all of its members when the body's turn comes.
            if (c.placed || c.wanted_body != nullptr || c.node < 0) continue;
            if (c.kind == ColliderKind::mesh && !c.shape && !build_mesh(c)) continue;
            place_standalone(c);
        }
    }
}

}  // namespace platform
