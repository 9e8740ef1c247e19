// Rays and lines with layer masks.

#include "platform/physics_internal.h"

namespace platform {

// Updates the placements, lets Bullet test the ray through a filtering callback, and turns the
// closest hit fraction into world values: fraction 0.25 of length 8 gives distance 2.
bool Physics::Impl::cast(Vec3 origin, Vec3 unit_direction, float length, RaycastHit* hit, uint32_t mask) {
    prepare(SyncMode::cast);
    const Vec3 end = origin + unit_direction * length;
    RayCallback cb(*this, origin, mask);
    dynamics.rayTest(to_bt(origin), to_bt(end), cb);
    if (cb.collider == nullptr) return false;
    if (hit != nullptr) {
        const float f = cb.m_closestHitFraction;
        Vec3 n = normalize(to_vec(cb.normal));
        // Triangles can be hit from behind; flipping the normal then makes it face the caster.
        if (glm::dot(n, unit_direction) > 0.0f) n = -n;
        hit->point = origin + (end - origin) * f;
        hit->normal = n;
        hit->distance = length * f;
        hit->collider = Ref<Collider>(&world, cb.collider->handle);
    }
    return true;
}

}  // namespace platform
