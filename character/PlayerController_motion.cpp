// PlayerController: stages 14 to 20 of the physics step, movement, sliding, gravity and output.
//
// Sections: stage 14 movement vector, stage 15 slide vector reset, stage 16 sliding block (the slide and
// the slide friction), stage 17 late jump clearing, stage 18 ground stick with its correction, stage 19
// gravity, stage 20 output with the rise correction and the slope term of the rigid body.
//
// Stages 14 and 16 run only when their section is on (the step sets the skipped values in their place);
// stage 19 is told whether to add gravity. `moveDirection` is a velocity in units per second whose y
// carries over from step to step, so gravity accumulates in it.

#include "character/PlayerController.h"

#include <cmath>

using platform::RaycastHit;
using platform::Vec3;

namespace {
// The fall-speed limit, units per second.
constexpr float k_max_fall_speed = 90.0f;

// How fast the ground under a walker at horizontal velocity `v` rises (positive) or falls (negative), in
// units per second, on a plane with the upward unit normal `n`. Zero for a normal that does not face up.
float ground_rate(Vec3 n, Vec3 v) {
    if (!(n.y > 1e-3f)) return 0.0f;
    return -(n.x * v.x + n.z * v.z) / n.y;
}
}  // namespace

// ---------------------------------------------------------------------------- stage 14: movement vector

void PlayerController::stage14_movement_vector(float input_length) {
    const Vec3 F = object().forward();
    // The ground branch needs a recent contact or ground right under the feet (this ray has no record).
    const bool on_ground = grounded.currentlyGrounded &&
                           (noCollisionTimer < 5.0f || raycast(pos, platform::k_vec3_down, maxGroundedDistance2, nullptr));
    if (on_ground) {
        if (!jumpPerformed) moveDirection.y = 0.0f;
        moveDirection.x = F.x;
        moveDirection.z = F.z;
        if (input_length != 0.0f) {
            decelerationRate = 0.0f;
        } else {
            // The character keeps moving along its forward axis while the speed decays, one step behind.
            if (moveSpeed > 0.0f) moveSpeed = moveSpeed - moveSpeed * decelerationRate;
            if (moveSpeed <= 0.0f) moveSpeed = 0.0f;
        }
        moveDirection.x *= moveSpeedAndFriction;
        moveDirection.z *= moveSpeedAndFriction;
        rotationSpeed2 = movement.rotationSpeed;
    } else {
        if (input_length != 0.0f) {
            moveDirection.x = F.x;
            moveDirection.z = F.z;
        } else {
            moveDirection.x = axis("Horizontal");
            moveDirection.z = axis("Vertical");
            moveSpeed = 0.0f;
        }
        moveDirection.x *= airSpeed;
        moveDirection.z *= airSpeed;
        rotationSpeed2 = movement.rotationSpeed * movement.midAirRotationSpeedMultiple;
    }
}

// ------------------------------------------------------------------------- stage 15: slide vector reset

void PlayerController::stage15_slide_vector_reset() {
    // A contact's slide direction survives into the sliding block only while the character already slides.
    if ((noCollisionTimer >= 5.0f && !grounded.currentlyGrounded) || inMidAirFromJump || jumpPerformed || !sliding) {
        slidingVector = platform::k_vec3_zero;
    }
}

// ---------------------------------------------------------------------------- stage 16: sliding block

void PlayerController::stage16_sliding_block() {
    // Fall cap on a steep contact with nothing near below.
    if (!angHit && noCollisionTimer < 5.0f && platform::not_equal(slidingVector, platform::k_vec3_zero)) {
        if (moveDirection.y <= -gravity) moveDirection.y = -gravity;
    }

    const bool not_sliding = raycastSlopeAngle >= 90.0f || raycastSlopeAngle <= slopeLimit || jumpPerformed ||
                             !slidePossible || inBetweenSlidableSurfaces || (inMidAirFromJump && !stoppedOnWall) ||
                             (grounded.currentlyGrounded && groundedAngle <= slopeLimit);
    if (not_sliding) {
        jumpPossible = true;
        sliding = false;
        slide_friction();
        return;
    }

    // The slope is slidable.
    jumpPossible = uphill ? jumping.allowJumpWhenSlidingFacingUphill : jumping.allowJumpWhenSlidingFacingDownhill;
    if (noCollisionTimer < 5.0f || grounded.currentlyGrounded) {
        slide();
        return;
    }
    // No contact for five steps and airborne: the slide ends.
    if (!inMidAirFromJump && mover_on() != nullptr && sliding) moveDirection.y = -gravity;
    sliding = false;
    slide_friction();
}

void PlayerController::slide() {
    const float dt = delta_time();
    if (!sliding) slideSpeed = 1.0f;
    sliding = true;
    slideMovement = platform::slerp(slideMovement, Vec3(slidingVector.x, -slidingVector.y, slidingVector.z), dt * 6.0f);
    const Vec3 d = slideMovement * (slideSpeed * slopeSlideSpeed2) + Vec3(0.0f, -8.0f, 0.0f);
    moveDirection.x += d.x;
    moveDirection.z += d.z;

    const bool mover = mover_on() != nullptr;
    if (noCollisionTimer < 2.0f || !jumpPossible) {
        if (mover) {
            moveDirection.y += d.y;
        } else if (rigid_body() != nullptr && yVel < gravity * -0.01f &&
                   raycast(pos, platform::k_vec3_down, 1.0f, &hit) && slope_angle(hit.normal) > slopeLimit) {
            // A falling body close above the steep ground is put onto it.
            const platform::ObjectRef self = object();
            Vec3 p = self.position();
            if (p.y - hit.point.y < 0.2f) {
                p.y = hit.point.y;
                self.set_position(p);
            } else {
                moveDirection.y += d.y;
            }
        }
    }

    // The slide speeds up while the slide movement points down.
    slideSpeed = slideSpeed - slideMovement.y * dt * gravity;
    if (((noCollisionTimer > 2.0f && !grounded.currentlyGrounded) || moveDirection.y <= -gravity) && !inMidAirFromJump &&
        mover) {
        moveDirection.y = -gravity;
    }
    // A nudge away from very steep ground while the slide is still slow.
    if (slideSpeed <= 1.1f && raycastSlopeAngle > 45.0f &&
        raycast(pos, platform::k_vec3_down + object().forward(), 1.0f, &hit)) {
        moveDirection.x += hit.normal.x / 20.0f;
        moveDirection.z += hit.normal.z / 20.0f;
    }
}

void PlayerController::slide_friction() {
    if (!(movement.slideFriction > 0.0f)) {
        slideSpeed = 1.0f;
        return;
    }
    const float dt = delta_time();
    const float t = inMidAirFromJump ? dt * 24.0f / (movement.slideFriction * 1.5f) : 24.0f / movement.slideFriction * dt;
    slideMovement = platform::slerp(slideMovement, platform::k_vec3_zero, t);
    if (!platform::not_equal(slideMovement, platform::k_vec3_zero)) return;
    if (rigid_body() != nullptr && !jumpPerformed && !inMidAirFromJump && grounded.currentlyGrounded &&
        noCollisionTimer < 5.0f && raycast(pos, platform::k_vec3_down, 1.0f, &hit)) {
        const platform::ObjectRef self = object();
        Vec3 p = self.position();
        p.y = hit.point.y;
        self.set_position(p);
    }
    const Vec3 d = slideMovement * (slideSpeed * slopeSlideSpeed2) + Vec3(0.0f, -8.0f, 0.0f);
    moveDirection.x += d.x;
    moveDirection.z += d.z;
    slideSpeed = slideSpeed - slideMovement.y * dt * gravity;
}

// ------------------------------------------------------------------------ stage 17: late jump clearing

void PlayerController::stage17_late_jump_clear() {
    if ((grounded.currentlyGrounded || angHit) && jumpPerformed && noCollisionTimer < 5.0f && !inMidAirFromJump) {
        jumpPerformed = false;
    }
}

// ------------------------------------------------------------------------------ stage 18: ground stick

void PlayerController::stage18_ground_stick() {
    const platform::ObjectRef self = object();
    const Vec3 F = self.forward();
    const Vec3 down = platform::k_vec3_down;
    const bool body = rigid_body() != nullptr;
    // Under the foot point for the mover; a tenth of a unit ahead for a rigid body (both rays are cast
    // then, and the stored hit holds the second).
    bool probe_hit = raycast(pos, down, 1.0f, &hit) && !body;
    if (!probe_hit) probe_hit = raycast(pos + F / 10.0f, down, 1.0f, &hit) && body;

    const bool applies = probe_hit && grounded.currentlyGrounded && !jumpPerformed &&
                         ((mover_on() != nullptr && (raycastSlopeAngle > 1.0f || raycastSlopeAngle < -1.0f)) ||
                          (body && slope_angle(hit.normal) <= slopeLimit && !sliding));
    if (!applies) return;
    ground_stick_correction();

    // The downhill push: the ground half a unit ahead is lower than half a unit behind.
    const Vec3 U = self.up();
    RaycastHit a;
    RaycastHit b;
    if (raycast(pos + F / 2.0f + U, down, 5.0f, &a) && raycast(pos - F / 2.0f + U, down, 5.0f, &b) &&
        a.point.y < b.point.y) {
        moveDirection.y -= hit.normal.y;
    }
}

// The ground-stick correction. The stored hit is the ground under the foot point (a tenth ahead for a
// rigid body); taken as a plane, it falls away under the character at the rate `ground_rate` along the
// horizontal velocity. Walking downhill, the vertical speed is lowered by that rate, so the move of this
// step ends on the slope instead of off it: without it the character walks out over a downhill slope
// and falls back onto it again and again (hopping), as the one step of gravity it has is far too little.
// Uphill nothing is added: the mover climbs walkable ground by itself and the rigid body gets the climb
// from the slope term of the output. The change is never upward and scales with the speed, so a
// character standing still is not pressed into the ground at all.
void PlayerController::ground_stick_correction() {
    const float rate = ground_rate(hit.normal, moveDirection);
    if (rate < 0.0f) moveDirection.y += rate;
}

// ----------------------------------------------------------------------------------- stage 19: gravity

void PlayerController::stage19_gravity(bool add_gravity) {
    // A buffered jump press holds gravity off while grounded.
    if (add_gravity && (!jumpPressed || !grounded.currentlyGrounded)) moveDirection.y -= gravity * delta_time();
    if (moveDirection.y <= -k_max_fall_speed) moveDirection.y = -k_max_fall_speed;
    if (headHit) moveDirection.y = 0.0f;
}

// ------------------------------------------------------------------------------------ stage 20: output

void PlayerController::stage20_output() {
    const platform::ObjectRef self = object();
    if (platform::CharacterController* mover = mover_on()) {
        // The mover reports its hits from inside the move, so what follows already sees them.
        mover->move(moveDirection * delta_time());
        Vec3 p = self.position();
        // No rise of 0.1 or more in one step outside jumps and slides while contacts are recent.
        if (!jumpPerformed && !sliding && noCollisionTimer < 5.0f && p.y >= lastY + 0.1f) {
            p.y = lastY;
            self.set_position(p);
        }
        lastY = self.position().y;
        return;
    }
    platform::Rigidbody* body = rigid_body();
    if (body == nullptr) return;

    if (grounded.currentlyGrounded) {
        const Vec3 velocity = body->velocity();
        if (std::fabs(velocity.y) > 1.0f && moveDirection.y > 0.0f && noCollisionTimer > 5.0f && !sliding &&
            !jumpPerformed && raycast(pos, platform::k_vec3_down, 1.0f, &hit) && slope_angle(hit.normal) <= slopeLimit) {
            rise_correction();
        }
    }
    if (grounded.currentlyGrounded && !sliding && noCollisionTimer < 5.0f) {
        // The first five probes of the ground probe pattern, their reach lengthened on slopes.
        const Vec3 F = self.forward();
        const Vec3 R = self.right();
        const Vec3 reach = maxGroundedDistanceDown * (raycastSlopeAngle / 90.0f + 1.0f);
        bool all_hit = true;
        for (int k = 0; k < 5 && all_hit; ++k) {
            const Vec3 at = pos + ground_probe_offset(k, F, R, maxGroundedRadius2);
            all_hit = linecast(at + maxGroundedHeight2, at + reach, &hit);
        }
        if (all_hit) {
            body->set_velocity(raycastSlopeAngle <= slopeLimit ? with_slope_term(moveDirection) : moveDirection);
            return;
        }
    }
    body->set_velocity(moveDirection);
}

// The rise correction. The body is grounded on walkable ground and is moving up faster than 1 unit per
// second although no jump or slide asks for it and nothing has touched it for more than five steps: an
// upward speed left over from the air (the end of a jump's rise carried over a ledge's top) or the
// solver's push out of the ground. The upward speed is dropped, so the body settles onto the ground under
// the next steps' gravity instead of flying on above it.
void PlayerController::rise_correction() { moveDirection.y = 0.0f; }

// The slope term. All five probes stand on walkable ground, and the stored hit holds the last of them.
// The vertical part becomes the climb or fall of that ground plane along the horizontal velocity, so the
// body moves along the slope, neither into it nor off it. Whatever downward speed the steps before left
// (gravity, the downhill push, the ground stick) is replaced: pressed straight down into a slope, the
// body is pushed out along the slope's normal, which has a downhill part, and on slopes steeper than its
// friction holds (about 20 degrees) it creeps downhill while it stands; walking uphill, the push into the
// slope also costs it speed. Without horizontal velocity the body stands still, facing any way.
Vec3 PlayerController::with_slope_term(Vec3 velocity) const {
    velocity.y = ground_rate(hit.normal, velocity);
    return velocity;
}
