// The character mover: penetration recovery, up, side and down passes, hit reports.

#include "platform/physics_internal.h"

#include "platform/time.h"

namespace platform {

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
        if (r.m_hitFraction >= best.fraction) return m_closestHitFraction;
        const int child = r.m_localShapeInfo != nullptr ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRecord* c = impl.resolve(r.m_hitCollisionObject, child);
        if (c == nullptr || c->trigger) return m_closestHitFraction;
        const Vec3 motion = to - from;
        const Vec3 p = to_vec(r.m_hitPointLocal);
        const Vec3 centre = from + motion * r.m_hitFraction;
        const float y = std::clamp(p.y - centre.y, -segment, segment);
        Vec3 n = centre + Vec3(0.0f, y, 0.0f) - p;
        const float len = magnitude(n);
        if (len > 1e-5f) {
            n /= len;
        } else {
            const btVector3 bn = normal_in_world ? r.m_hitNormalLocal
                                                 : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                       r.m_hitNormalLocal;
            n = normalize(to_vec(bn));
            if (glm::dot(n, motion) > 0.0f) n = -n;
        }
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
        if (d >= -k_slop) return 0.0f;
        const bool self_first = w0->getCollisionObject() == self;
        const btCollisionObject* other = self_first ? w1->getCollisionObject() : w0->getCollisionObject();
        Vec3 n = to_vec(cp.m_normalWorldOnB);
        if (!self_first) n = -n;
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

void Physics::Impl::set_mover_transform(ColliderRecord& m, Vec3 centre) {
    m.bt->setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(centre)));
    dynamics.updateSingleAabb(m.bt.get());
}

SweepHit Physics::Impl::sweep(const ColliderRecord& m, Vec3 from, Vec3 to) {
    SweepCallback cb(*this, m.bt.get(), from, to, m.dims.segment);
    const btTransform a(btQuaternion::getIdentity(), to_bt(from));
    const btTransform b(btQuaternion::getIdentity(), to_bt(to));
    dynamics.convexSweepTest(static_cast<const btConvexShape*>(m.shape.get()), a, b, cb, 0.0f);
    return cb.best;
}

Vec3 Physics::Impl::recover(ColliderRecord& m, Vec3 position) {
    for (int i = 0; i < k_recover_iterations; ++i) {
        set_mover_transform(m, position);
        RecoverCallback cb(m.bt.get());
        dynamics.contactTest(m.bt.get(), cb);
        if (cb.count == 0) break;
        Vec3 push(0.0f);
        for (int k = 0; k < cb.count; ++k) {
            const auto& e = cb.entries[static_cast<size_t>(k)];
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
    if (h.point.y - mp.start_lowest > mp.step_offset) return false;
    Vec3 away(-h.normal.x, 0.0f, -h.normal.z);
    const float len = magnitude(away);
    if (len <= k_tiny) return false;
    away /= len;
    if (glm::dot(away, mp.side_direction) <= 0.0f) return false;
    const Vec3 origin = h.point + away * k_reach + Vec3(0.0f, k_reach, 0.0f);
    const Vec3 end = origin - Vec3(0.0f, 2.0f * k_reach, 0.0f);
    RayCallback cb(*this, origin, k_all_layers);
    cb.ignore = m.bt.get();
    cb.skip_triggers = true;
    dynamics.rayTest(to_bt(origin), to_bt(end), cb);
    if (cb.collider == nullptr) return false;
    return std::fabs(normalize(to_vec(cb.normal)).y) >= mp.cos_limit;
}

void Physics::Impl::record_hit(MoveAttempt& a, const SweepHit& h) {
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
    const int iterations = pass == Pass::up ? 1 : k_slide_iterations;
    for (int i = 0; i < iterations; ++i) {
        const float len = magnitude(rest);
        if (len <= k_tiny) return;
        const Vec3 dir = rest / len;
        const SweepHit h = sweep(m, a.position, a.position + dir * (len + mp.skin));
        if (!h.hit) {
            a.position += rest;
            a.travelled += len;
            return;
        }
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
            if (stepping && i == 0) {
                // A step up that would land on something too steep: the move is made again without it.
                a.rejected = true;
                return;
            }
        } else if (pass == Pass::side && stepping) {
            walkable = false;  // lifted for a step: no climbing on top of the lift
        }
        rest = dir * (len - travel);
        rest -= h.normal * glm::dot(rest, h.normal);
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
    a.position = start;
    a.flags = 0;
    a.rejected = false;
    a.standing = false;
    a.travelled = 0.0f;
    a.hit_count = 0;
    const Vec3 side(d.x, 0.0f, d.z);
    mp.side_direction = normalize(side);
    mp.start_lowest = start.y - mp.segment - mp.radius;
    const float up = std::max(d.y, 0.0f);
    const float down = std::max(-d.y, 0.0f);
    const float lift = stepping ? mp.step_offset : 0.0f;
    float lifted = 0.0f;
    if (up + lift > k_tiny) {
        const float before = a.position.y;
        slide(m, mp, Vec3(0.0f, up + lift, 0.0f), Pass::up, false, a);
        lifted = std::max(0.0f, a.position.y - before - up);
    }
    if (magnitude(side) > k_tiny) slide(m, mp, side, Pass::side, lifted > 0.0f, a);
    if (down + lifted > k_tiny) {
        slide(m, mp, Vec3(0.0f, -(down + lifted), 0.0f), Pass::down, lifted > 0.0f, a);
    }
    if (stepping && a.position.y - start.y > mp.step_offset + 1e-4f) a.rejected = true;
}

CollisionFlags Physics::Impl::move(CharacterController& cc, Vec3 d) {
    prepare(SyncMode::full);
    ColliderRecord* m = find_collider(cc.handle());
    if (m == nullptr || !m->placed || !m->bt) {
        cc.velocity_ = Vec3(0.0f);
        cc.flags_ = k_collided_none;
        return k_collided_none;
    }
    const Node& n = nodes[static_cast<size_t>(m->node)];
    const Vec3 start = n.position + n.basis * cc.center;
    const Vec3 from = recover(*m, start);
    MoveParams mp;
    mp.skin = std::max(cc.skin_width, 0.0f);
    mp.cos_limit = std::cos(std::clamp(cc.slope_limit, 0.0f, 180.0f) * k_deg_to_rad);
    mp.step_offset = std::max(cc.step_offset, 0.0f);
    mp.radius = m->dims.radius;
    mp.segment = m->dims.segment;
    const bool stepping =
        mp.step_offset > 0.0f && cc.standing_ && d.y <= 0.0f && d.x * d.x + d.z * d.z > k_tiny * k_tiny;
    MoveAttempt attempt;
    run_passes(*m, mp, from, d, stepping, attempt);
    if (stepping && attempt.rejected) run_passes(*m, mp, from, d, false, attempt);

    const Vec3 end = attempt.position;
    set_mover_transform(*m, end);
    ObjectRef obj = cc.object();
    obj.set_position(obj.position() + (end - start));
    const float dt = world.time().delta_time();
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

}  // namespace platform
