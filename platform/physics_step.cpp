// The fixed step: the Bullet step, write-back of dynamic bodies, trigger and contact reports.

#include "platform/physics_internal.h"

namespace platform {

void Physics::Impl::step(float dt) {
    prepare(SyncMode::full);
    dynamics.stepSimulation(dt, 0, dt);
    write_back();
    prepare(SyncMode::adopt);
    collect_reports();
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
        if (!b.freeze_rotation) o.set_rotation(to_quat(t.getRotation()));
    }
}

// A body resting on another is pushed out of it to a distance of zero by the solver, and the distance
// then wavers by a rounding error either side of zero from step to step. Contact points up to this far
// apart count as touching, so that a resting contact is reported in every step, not in every other one.
constexpr float k_contact_distance = 1e-3f;

// Reads Bullet's contact manifolds: overlapping points (distance zero or less) between a trigger and
// anything make a touching pair; points of other pairs up to `k_contact_distance` apart become contact
// reports for both sides.
void Physics::Impl::collect_reports() {
    touching_now.clear();
    contacts.clear();
    uint32_t sequence = 0;
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& p = m->getContactPoint(j);
            if (p.getDistance() > k_contact_distance) continue;
            const ColliderRecord* a = resolve(m->getBody0(), p.m_index0);
            const ColliderRecord* b = resolve(m->getBody1(), p.m_index1);
            if (a == nullptr || b == nullptr || a == b) continue;
            if (a->trigger || b->trigger) {
                if (p.getDistance() > 0.0f) continue;
                touching_now.push_back(a->handle < b->handle ? TouchPair{a->handle, b->handle}
                                                             : TouchPair{b->handle, a->handle});
                continue;
            }
            const Vec3 n = to_vec(p.m_normalWorldOnB);
            contacts.push_back(ContactEvent{a->handle, b->handle, sequence++,
                                            ContactPoint{to_vec(p.getPositionWorldOnB()), n, p.getDistance()}});
            contacts.push_back(ContactEvent{b->handle, a->handle, sequence++,
                                            ContactPoint{to_vec(p.getPositionWorldOnA()), -n, p.getDistance()}});
        }
    }
    std::sort(touching_now.begin(), touching_now.end());
    touching_now.erase(std::unique(touching_now.begin(), touching_now.end()), touching_now.end());
    began.clear();
    std::set_difference(touching_now.begin(), touching_now.end(), touching.begin(), touching.end(),
                        std::back_inserter(began));
    touching.swap(touching_now);
    std::sort(contacts.begin(), contacts.end());
}

void Physics::Impl::deliver_reports() {
    for (size_t i = 0; i < began.size(); ++i) {
        const TouchPair pair = began[i];
        for (int side = 0; side < 2; ++side) {
            const Handle self = side == 0 ? pair.a : pair.b;
            const Handle other = side == 0 ? pair.b : pair.a;
            const Collider* o = world.component_as<Collider>(other);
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
        for (; j < contacts.size() && contacts[j].self == self && contacts[j].other == other; ++j) {
            contact_points.push_back(contacts[j].point);
        }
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

}  // namespace platform
