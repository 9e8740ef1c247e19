// The scene's placements and sizes brought into Bullet before casts, steps and moves.

#include "platform/physics_internal.h"

namespace platform {

// Follows each node's local placement. Returns how many nodes moved, or -1 when the hierarchy changed
// under the nodes.
int Physics::Impl::update_nodes() {
    int moved = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        Node& n = nodes[i];
        ObjectData* d = world.object_data(n.object);
        if (d == nullptr || !(d->parent == n.parent_handle)) return -1;
        n.layer = d->layer;
        const Node* p = n.parent >= 0 ? &nodes[static_cast<size_t>(n.parent)] : nullptr;
        const bool parent_moved = p != nullptr && p->stamp == stamp;
        if (!parent_moved && n.stamp != 0 && n.key.same(*d)) continue;
        n.key = LocalKey::of(*d);
        const Vec3 lp = d->local_position;
        const Quat lr = d->local_rotation;
        const Vec3 ls = d->local_scale;
        const glm::mat3 local_basis = glm::mat3_cast(lr) * glm::mat3(ls.x, 0, 0, 0, ls.y, 0, 0, 0, ls.z);
        if (p == nullptr) {
            n.position = lp;
            n.rotation = lr;
            n.scale = ls;
            n.basis = local_basis;
        } else {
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
        if (c.body != nullptr || (!full && !changed(c.node))) continue;
        const Collider& col = *c.collider;
        if (col.is_trigger != c.trigger) {
            structure_dirty = true;
            continue;
        }
        const Node& n = nodes[static_cast<size_t>(c.node)];
        bool moved = changed(c.node) || !(col.center == c.center);
        if (c.kind == ColliderKind::mesh) {
            if (!(n.scale == c.scale)) {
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
        dynamics.updateSingleAabb(c.bt.get());
    }
    for (auto& bp : bodies) {
        BodyRecord& b = *bp;
        const Rigidbody& rb = *b.rigidbody;
        if (full && rb.is_kinematic == b.dynamic) {
            structure_dirty = true;
            continue;
        }
        if (!b.in_world) continue;
        const bool body_moved = changed(b.node);
        if (!full && !body_moved &&
            std::none_of(b.members.begin(), b.members.end(), [&](const ColliderRecord* m) { return changed(m->node); })) {
            continue;
        }
        if (full && (std::max(rb.mass, 1e-7f) != b.mass || rb.use_gravity != b.use_gravity ||
                     rb.freeze_rotation != b.freeze_rotation)) {
            apply_body_params(b);
        }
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
            if (m.collider->is_trigger || !(wanted_dims(m, mn.scale) == m.dims)) {
                b.rebuild = true;
                structure_dirty = true;
                break;
            }
            if (!body_moved && !changed(m.node) && m.collider->center == m.center) continue;
            m.center = m.collider->center;
            const btTransform t = child_local(m, b);
            const btTransform& old = b.compound->getChildTransform(static_cast<int>(i));
            if (t.getOrigin() == old.getOrigin() && t.getRotation() == old.getRotation()) continue;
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

}  // namespace platform
