// PlayerController: the per-frame work and Jump.
//
// Sections: the per-frame work in order (settings copies, foot point, animator lookup, head-hit test,
// jump input, landing, clearing of the jump flag), Jump.
//
// The jump timers count in fixed ticks: each pass of the jump input adds exactly 0.02, whatever the
// frame time. In single precision a press therefore stays buffered for the pass of the press and ten
// more (0.02 summed eleven times is the first sum above 0.2), and a jump that is still grounded is given
// up at the fifth pass after it (the sixth sum is the first above 0.1).

#include "character/PlayerController.h"

using platform::Vec3;

namespace {
// Tick of the jump timers, in seconds.
constexpr float k_tick = 0.02f;
}  // namespace

// ------------------------------------------------------------------------------------ the per-frame work

void PlayerController::per_frame_work() {
    copy_settings();
    place_foot_point();
    look_up_animator();
    head_hit_test();
    if (section_on(jumping.enableJumpingWhenScriptDisabled)) jump_input();
    landing();
    clear_jump_performed();
}

void PlayerController::copy_settings() {
    maxGroundedHeight2 = object().up() * grounded.maxGroundedHeight;
    maxGroundedRadius2 = grounded.maxGroundedRadius - 0.0075f;
    maxGroundedDistance2 = grounded.maxGroundedDistance;
    maxGroundedDistanceDown = platform::k_vec3_down * grounded.maxGroundedDistance;
    forwardSpeed2 = movement.forwardSpeed;
    sideSpeed2 = movement.sideSpeed;
    backSpeed2 = movement.backSpeed;
    midAirMovementSpeedMultiple2 = movement.midAirMovementSpeedMultiple;
    acceleration2 = movement.acceleration;
    slopeSlideSpeed2 = movement.slopeSlideSpeed;
}

void PlayerController::place_foot_point() {
    // 0.1 above the lowest point of the collider's world bounds. Without a collider there is nothing to
    // measure and the foot point is the object's own position.
    pos = object().position();
    if (auto collider = object().get<platform::Collider>()) pos.y = collider->bounds().min.y + 0.1f;
}

void PlayerController::look_up_animator() {
    if (auto found = object().get<platform::Animator>()) animator = found;
}

void PlayerController::head_hit_test() {
    const platform::ObjectRef self = object();
    auto mover = self.get<platform::CharacterController>();
    if (mover && mover->enabled()) {
        const float mover_vy = mover->velocity().y;
        headHit = mover_vy < 0.5f && moveDirection.y > 0.5f && !grounded.currentlyGrounded;
        yVel = mover_vy;
        return;
    }
    if (auto body = self.get<platform::Rigidbody>()) {
        // Blocked only when the height has not changed at all since the previous test.
        const float height = self.position().y;
        const float body_vy = body->velocity().y;
        headHit = height == yPos && body_vy + 0.1f > yVel && !jumpPerformed && noCollisionTimer == 0.0f &&
                  !sliding && moveDirection.y > 0.0f && !grounded.currentlyGrounded &&
                  (collisionSlopeAngle > 91.0f || collisionSlopeAngle < slopeLimit);
        yPos = height;
        yVel = body_vy;
    }
}

void PlayerController::jump_input() {
    // Jump buffer.
    if (button_down("Jump")) {
        jumpPressedTimer = 0.0f;
        jumpPressed = true;
    } else {
        jumpPressedTimer += k_tick;
        if (jumpPressedTimer > 0.2f) jumpPressed = false;
    }

    // Jump start: walkable ground, a steep slope whose facing rule allows it, or a valley.
    const bool slope_allows = raycastSlopeAngle <= slopeLimit ||
                              (uphill && jumping.allowJumpWhenSlidingFacingUphill) ||
                              (!uphill && jumping.allowJumpWhenSlidingFacingDownhill) || inBetweenSlidableSurfaces;
    if (grounded.currentlyGrounded && jumpPressed && jumpPossible && jumpEnabled && !jumpPerformed && slope_allows) {
        Jump();
    }

    // The first pass never jumps.
    jumpEnabled = true;
    jumpPerformedTime = jumpPerformed ? jumpPerformedTime + k_tick : 0.0f;
}

void PlayerController::landing() {
    if (!inMidAirFromJump || !grounded.currentlyGrounded) return;
    if (!jumpPerformed) {
        if (platform::Animator* a = guarded_animator()) a->cross_fade("Movement", 0.2f);
        inMidAirFromJump = false;
    }
    // A jump that never left the ground is given up.
    if (jumpPerformedTime > 0.1f) {
        inMidAirFromJump = false;
        jumpPerformed = false;
    }
}

void PlayerController::clear_jump_performed() {
    if (jumpPerformed && (!grounded.currentlyGrounded || headHit)) jumpPerformed = false;
}

// ------------------------------------------------------------------------------------------------ Jump

void PlayerController::Jump() {
    jumpPerformed = true;
    if (platform::Animator* a = guarded_animator()) a->cross_fade("Jump", 0.0f, -1, 0.0f);
    inMidAirFromJump = true;
    moveDirection.y = jumping.jumpHeight;
    jumpPressed = false;
}
