// PlayerController: the contact reports and the valley test.
//
// Sections: handling of one contact (shared by the mover's hit report and the rigid body's contact
// report), the two reports, the valley test with its 17 probe pairs.
//
// The contact reports measure steepness with the engine's angle between world up and the normal; the
// valley test measures it as the slope angle of the normal (acos of its y, in degrees by 57.2958). The
// two agree for unit normals up to rounding.

#include "character/PlayerController.h"

#include <array>

using platform::RaycastHit;
using platform::Vec3;

namespace {

// One term of a probe offset: an axis of the character, divided by a number, added or taken away.
enum class Axis : unsigned char { forward, right };
struct Term {
    Axis axis;
    float sign;     // +1 or -1
    float divisor;  // R/5 is the right axis divided by 5
};
struct Offset {
    std::array<Term, 2> terms;
    int count;
};
struct ProbePair {
    bool line;  // a line probe from the character's position; otherwise a ray probe from the foot point
    Offset first;
    Offset second;
};

constexpr Term F(float sign, float divisor) { return Term{Axis::forward, sign, divisor}; }
constexpr Term R(float sign, float divisor) { return Term{Axis::right, sign, divisor}; }
constexpr Offset one(Term a) { return Offset{{a, a}, 1}; }
constexpr Offset two(Term a, Term b) { return Offset{{a, b}, 2}; }

// The valley probe pairs in the order they are tried: left and right of the character, across it
// diagonally, ahead and behind on its centre line, and ahead and behind on one side.
constexpr std::array<ProbePair, 17> k_valley_pairs = {{
    {false, one(R(-1, 5)), one(R(+1, 5))},
    {true, one(R(-1, 5)), one(R(+1, 5))},
    {true, one(R(-1, 25)), one(R(+1, 25))},
    {false, two(F(+1, 25), R(-1, 5)), two(F(-1, 25), R(+1, 5))},
    {true, two(F(+1, 50), R(-1, 5)), two(F(-1, 50), R(-1, 5))},
    {true, two(F(+1, 25), R(-1, 5)), two(F(-1, 25), R(+1, 5))},
    {true, two(F(+1, 25), R(-1, 25)), two(F(-1, 25), R(+1, 25))},
    {false, two(F(+1, 25), R(+1, 5)), two(F(-1, 25), R(-1, 5))},
    {true, two(F(+1, 50), R(+1, 5)), two(F(-1, 50), R(+1, 5))},
    {true, two(F(+1, 25), R(+1, 5)), two(F(-1, 25), R(-1, 5))},
    {true, two(F(+1, 25), R(+1, 25)), two(F(-1, 25), R(-1, 25))},
    {true, one(F(+1, 10)), one(F(-1, 10))},
    {true, one(F(+1, 25)), one(F(-1, 25))},
    {true, two(F(+1, 25), R(-1, 3)), two(F(-1, 25), R(-1, 3))},
    {true, two(F(+1, 50), R(-1, 3)), two(F(-1, 50), R(-1, 3))},
    {true, two(F(+1, 25), R(+1, 3)), two(F(-1, 25), R(+1, 3))},
    {true, two(F(+1, 50), R(+1, 3)), two(F(-1, 50), R(+1, 3))},
}};

// The base point with the offset's terms added one at a time, in the order of the table.
Vec3 offset_point(Vec3 base, const Offset& o, Vec3 forward, Vec3 right) {
    for (int i = 0; i < o.count; ++i) {
        const Term& t = o.terms[static_cast<size_t>(i)];
        const Vec3 part = (t.axis == Axis::forward ? forward : right) / t.divisor;
        base = t.sign > 0.0f ? base + part : base - part;
    }
    return base;
}

}  // namespace

// ------------------------------------------------------------------------------------------ one contact

void PlayerController::handle_contact(Vec3 point, Vec3 normal) {
    contactPoint = point;
    const float a = platform::angle(platform::k_vec3_up, normal);
    collisionSlopeAngle = a;
    noCollisionTimer = 0.0f;
    if (a >= slopeLimit) {
        // On gentle ground the normal itself; on steep ground its upward part turned into a downward pull.
        slidingVector = raycastSlopeAngle <= 45.0f ? normal : Vec3(normal.x, 1.0f - normal.y, normal.z);
        if (slidingVector.y == 0.0f) slidingVector = platform::k_vec3_zero;
    } else {
        slidingVector = platform::k_vec3_zero;
    }
}

// ------------------------------------------------------------------------------------------ the reports

// A hit of the character mover while it moves (inside stage 20).
void PlayerController::on_controller_collider_hit(const platform::ControllerHit& report) {
    handle_contact(report.point, report.normal);
}

// The rigid body's contact points with one object, after the physics update: in list order, so the
// last point's values remain.
void PlayerController::on_collision_stay(const platform::CollisionContact& contact) {
    for (const platform::ContactPoint& p : contact.points) handle_contact(p.point, p.normal);
}

// -------------------------------------------------------------------------------------- the valley test

void PlayerController::CheckIfInBetweenSlopes() {
    const platform::ObjectRef self = object();
    const Vec3 forward = self.forward();
    const Vec3 right = self.right();
    const Vec3 up = self.up();
    const Vec3 position = self.position();
    const float reach = maxGroundedDistance2;

    // A ray probe goes straight down from the foot point; a line probe runs along the character's up
    // axis from a quarter unit above its position to `reach` below it.
    auto probe = [&](bool line, const Offset& o, RaycastHit* into) {
        if (!line) return raycast(offset_point(pos, o, forward, right), platform::k_vec3_down, reach, into);
        const Vec3 at = offset_point(position, o, forward, right);
        return linecast(at + up / 4.0f, at - up * reach, into);
    };

    for (const ProbePair& pair : k_valley_pairs) {
        if (!probe(pair.line, pair.first, &hit)) continue;
        RaycastHit second;
        if (!probe(pair.line, pair.second, &second)) continue;
        // Only the world z of the two normals is compared, whatever the direction of the pair.
        const float z1 = hit.normal.z;
        const float z2 = second.normal.z;
        const bool facing = (z1 < 0.0f && z2 > 0.0f) || (z1 > 0.0f && z2 < 0.0f);
        if (!facing) continue;
        // The first facing pair decides.
        if (slope_angle(hit.normal) > slopeLimit && slope_angle(second.normal) > slopeLimit) {
            inBetweenSlidableSurfaces = true;
            uphill = false;
        } else {
            inBetweenSlidableSurfaces = false;
        }
        return;
    }
    // In the air after a jump the last answer stands.
    if (!inMidAirFromJump) inBetweenSlidableSurfaces = false;
}
