// PlayerController: stages 7 to 13 of the physics step, the ground and slope probes; and the casts,
// the slope angle and the mover and body lookups that the whole step shares.
//
// Sections: shared helpers, the ground probe pattern, stage 7 debug lines, stage 8 ground test, stage 9
// near-ground ray, stage 10 slope under the feet, stage 11 wall test, stage 12 slope angle refresh and
// valley test, stage 13 uphill test.
//
// Most casts write the stored hit `hit`, and a stage that reads it sees whatever cast wrote it last
// (cleared after a miss, whose slope angle is 90). The casts that keep it untouched say so.

#include "character/PlayerController.h"

#include "platform/log.h"
#include "platform/services.h"

#include <algorithm>
#include <array>
#include <cmath>

using platform::RaycastHit;
using platform::Vec3;

namespace {
// Degrees per radian of the slope angle.
constexpr float k_slope_degrees = 57.2958f;
// The debug lines of the ground probe pattern.
constexpr platform::Color k_yellow{1.0f, 1.0f, 0.0f, 1.0f};
// Number of probes of the ground probe pattern.
constexpr int k_ground_probes = 17;
}  // namespace

// ------------------------------------------------------------------------------------- shared helpers

bool PlayerController::raycast(Vec3 origin, Vec3 direction, float distance, RaycastHit* into) const {
    platform::Physics* physics = world().services().physics;
    if (physics == nullptr) {
        if (into != nullptr) *into = RaycastHit{};
        return false;
    }
    return physics->raycast(origin, direction, distance, into, collisionLayers);
}

bool PlayerController::linecast(Vec3 from, Vec3 to, RaycastHit* into) const {
    platform::Physics* physics = world().services().physics;
    if (physics == nullptr) {
        if (into != nullptr) *into = RaycastHit{};
        return false;
    }
    return physics->linecast(from, to, into, collisionLayers);
}

float PlayerController::slope_angle(Vec3 normal) {
    return std::acos(std::clamp(normal.y, -1.0f, 1.0f)) * k_slope_degrees;
}

platform::CharacterController* PlayerController::mover_on() const {
    platform::CharacterController* mover = object().get<platform::CharacterController>().get();
    return mover != nullptr && mover->enabled() ? mover : nullptr;
}

platform::Rigidbody* PlayerController::rigid_body() const { return object().get<platform::Rigidbody>().get(); }

// --------------------------------------------------------------------------------- ground probe pattern

// The centre, a ring of eight points at half the radius (four axes, four diagonals), the four axis
// points at the full radius and four diagonal points at three quarters of it along each axis.
Vec3 PlayerController::ground_probe_offset(int k, Vec3 F, Vec3 R, float r) {
    struct Entry {
        signed char forward;  // sign of the forward term (0: none)
        signed char right;    // sign of the right term
        float scale;          // of the radius
    };
    static constexpr std::array<Entry, k_ground_probes> k_pattern = {{
        {0, 0, 0.0f},    {-1, 0, 0.5f},   {+1, 0, 0.5f},   {0, -1, 0.5f},   {0, +1, 0.5f},   {-1, -1, 0.5f},
        {+1, +1, 0.5f},  {-1, +1, 0.5f},  {+1, -1, 0.5f},  {-1, 0, 1.0f},   {+1, 0, 1.0f},   {0, -1, 1.0f},
        {0, +1, 1.0f},   {-1, -1, 0.75f}, {+1, +1, 0.75f}, {-1, +1, 0.75f}, {+1, -1, 0.75f},
    }};
    const Entry& e = k_pattern[static_cast<size_t>(k)];
    const float d = e.scale == 0.5f ? r / 2.0f : e.scale * r;
    Vec3 o(0.0f);
    if (e.forward != 0) o = e.forward > 0 ? F * d : -(F * d);
    if (e.right != 0) o = e.right > 0 ? o + R * d : o - R * d;
    return o;
}

// ------------------------------------------------------------------------------- stage 7: debug lines

void PlayerController::stage7_debug_lines() {
    if (!grounded.showGroundDetectionRays) return;
    platform::Log* log = world().services().log;
    if (log == nullptr) return;
    const Vec3 F = object().forward();
    const Vec3 R = object().right();
    for (int k = 0; k < k_ground_probes; ++k) {
        const Vec3 at = pos + ground_probe_offset(k, F, R, maxGroundedRadius2);
        log->draw_line(at + maxGroundedHeight2, at + maxGroundedDistanceDown, k_yellow);
    }
}

// ------------------------------------------------------------------------------- stage 8: ground test

void PlayerController::stage8_ground_test() {
    const Vec3 F = object().forward();
    const Vec3 R = object().right();
    for (int k = 0; k < k_ground_probes; ++k) {
        const Vec3 at = pos + ground_probe_offset(k, F, R, maxGroundedRadius2);
        if (!linecast(at + maxGroundedHeight2, at + maxGroundedDistanceDown, &hit)) continue;
        // The near-ground ray of the previous step decides whether this angle is the one to slide on.
        const float a = slope_angle(hit.normal);
        if (!angHit) raycastSlopeAngle = a;
        groundedAngle = a;
        grounded.currentlyGrounded = true;
        return;
    }
    grounded.currentlyGrounded = false;
}

// -------------------------------------------------------------------------- stage 9: near-ground ray

float PlayerController::stage9_near_ground_ray() {
    angHit = raycast(pos, platform::k_vec3_down, 1.0f, &hit);
    return angHit ? slope_angle(hit.normal) : 0.0f;
}

// ----------------------------------------------------------------------- stage 10: slope under the feet

void PlayerController::stage10_slope_under_feet(float near_angle) {
    const Vec3 down = platform::k_vec3_down;
    if (raycast(pos, down, maxGroundedDistance2, &hit)) {
        slidePossible = true;
        const float centre = slope_angle(hit.normal);
        // The slope probe ring: the first ray that finds ground steeper than under the centre wins. Each
        // ray has its own record, so the stored hit keeps the centre ray's result.
        const platform::ObjectRef self = object();
        const Vec3 f = self.forward() / 10.0f;
        const Vec3 r = self.right() / 10.0f;
        const std::array<Vec3, 8> ring = {pos + f,     pos - f,     pos + r,     pos - r,
                                          pos + f + r, pos + f - r, pos - f + r, pos - f - r};
        for (const Vec3& origin : ring) {
            RaycastHit ring_hit;
            if (!raycast(origin, down, maxGroundedDistance2, &ring_hit)) continue;
            const float a = slope_angle(ring_hit.normal);
            if (a > centre) {
                raycastSlopeAngle = a;
                return;
            }
        }
        raycastSlopeAngle = centre;
        return;
    }

    // Nothing right under the feet: a steep contact reported lately may still make a slide possible.
    const bool contact_below = raycast(contactPoint + platform::k_vec3_up, down, 5.0f, &hit);
    if (contact_below && collisionSlopeAngle < 90.0f && collisionSlopeAngle > slopeLimit) {
        if (angHit) {
            if (near_angle > slopeLimit) {
                slidePossible = true;
                raycastSlopeAngle = slope_angle(hit.normal);
            }
        } else {
            slidePossible = true;
        }
        return;
    }
    if (raycast(pos, down, 1.0f, &hit)) {
        slidePossible = true;
        if (angHit) raycastSlopeAngle = slope_angle(hit.normal);
    } else {
        slidePossible = false;
    }
}

// --------------------------------------------------------------------------------- stage 11: wall test

void PlayerController::stage11_wall_test() {
    stoppedOnWall = false;
    // Only in the air right after a contact, and not in the step of a jump.
    if (grounded.currentlyGrounded || !(noCollisionTimer < 2.0f) || jumpPerformed) return;
    const platform::ObjectRef self = object();
    const Vec3 F = self.forward();
    const Vec3 R = self.right();
    const Vec3 down = platform::k_vec3_down;
    const std::array<Vec3, 4> directions = {down + F, down - F, down + R, down - R};
    for (const Vec3& direction : directions) {
        if (!raycast(pos, direction, 1.0f, &hit)) continue;
        const float a = slope_angle(hit.normal);
        raycastSlopeAngle = a;
        stoppedOnWall = inMidAirFromJump && a < 90.0f && a > slopeLimit;
        return;
    }
}

// ------------------------------------------------------------- stage 12: slope angle and valley test

void PlayerController::stage12_slope_angle_and_valley() {
    // While walking the angle under the centre counts, not a steeper one the ring found beside it.
    if (grounded.currentlyGrounded && !sliding) raycastSlopeAngle = slope_angle(hit.normal);
    CheckIfInBetweenSlopes();
}

// ------------------------------------------------------------------------------- stage 13: uphill test

void PlayerController::stage13_uphill_test() {
    const platform::ObjectRef self = object();
    const Vec3 F = self.forward();
    const Vec3 U = self.up();
    const Vec3 ahead = pos + F / 2.0f + U;
    const Vec3 behind = pos - F / 2.0f + U;
    const Vec3 down = platform::k_vec3_down;
    RaycastHit a;
    RaycastHit b;
    if (raycast(ahead, down, 5.0f, &a) && raycast(behind, down, 5.0f, &b)) {
        uphill = a.point.y >= b.point.y;
    } else {
        // Ground ahead with nothing behind counts as uphill, nothing ahead as downhill.
        uphill = raycast(ahead, down, 5.0f, &a);
    }
}
