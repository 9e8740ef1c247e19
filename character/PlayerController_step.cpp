// PlayerController: the physics step in its order, and its first six stages.
//
// Sections: the step (all twenty stages, with the section guards of the when-disabled switches),
// stage 1 step count, stage 2 attack cadence, stage 3 input shaping, stage 4 turning, stage 5 speed,
// stage 6 speeds for the movement stage.
//
// Timers here count in fixed ticks of 0.02 per pass, whatever the step time; rates that follow time
// (turning, blending, friction) use the step time of the pass.

#include "character/PlayerController.h"

#include <algorithm>
#include <cmath>

using platform::ObjectRef;
using platform::Vec3;

namespace {
// Degrees per radian of the stick's yaw.
constexpr float k_stick_yaw_degrees = 57.29578f;
// Tick of the timers, in seconds.
constexpr float k_tick = 0.02f;
}  // namespace

// ------------------------------------------------------------------------------------------- the step

void PlayerController::physics_step() {
    stage1_step_count();
    if (section_on(attacking.enableAttackingWhenScriptDisabled)) stage2_attack();
    // Only the length of the shaped input is used after stage 3.
    const float input_length = platform::magnitude(stage3_shape_input());
    if (section_on(movement.enableMovementWhenScriptDisabled)) stage4_turn(input_length);
    if (section_on(movement.enableMovementWhenScriptDisabled)) stage5_speed(input_length);
    stage6_speeds_for_movement();

    stage7_debug_lines();
    stage8_ground_test();
    const float near_angle = stage9_near_ground_ray();
    stage10_slope_under_feet(near_angle);
    stage11_wall_test();
    stage12_slope_angle_and_valley();
    stage13_uphill_test();

    if (section_on(movement.enableMovementWhenScriptDisabled)) {
        stage14_movement_vector(input_length);
    } else {
        moveDirection.x = 0.0f;
        moveDirection.z = 0.0f;
    }
    stage15_slide_vector_reset();
    if (section_on(enableGravityWhenScriptDisabled)) {
        stage16_sliding_block();
    } else {
        moveDirection.y = 0.0f;
    }
    stage17_late_jump_clear();
    stage18_ground_stick();
    stage19_gravity(section_on(enableGravityWhenScriptDisabled));
    stage20_output();
}

// ------------------------------------------------------------------------------- stage 1: step count

void PlayerController::stage1_step_count() { noCollisionTimer = noCollisionTimer + 1.0f; }

// ---------------------------------------------------------------------------- stage 2: attack cadence

void PlayerController::stage2_attack() {
    // Ground or air, from the previous step's ground test; each change restarts the cadence timer.
    if (grounded.currentlyGrounded) {
        if (attackState == 1) waitingBetweenAttacksTimer = attacking.waitingTimeBetweenAttacks;
        attackedInMidAir = false;
        attackState = 0;
    } else {
        if (attackState == 0) waitingBetweenAttacksTimer = attacking.waitingTimeBetweenMidAirAttacks;
        attackState = 1;
    }

    // A button held over many steps gives one press.
    const bool held = button(attacking.attackInputButton);
    if (held && !attackButtonPressed) {
        attackPressed = true;
        attackButtonPressed = true;
        attackPressedTimer = 0.0f;
        canAttack = true;
    } else {
        attackPressedTimer += k_tick;
        if (!held) attackButtonPressed = false;
    }

    // Serving the press: dropped by age, idle, or attacking once the cadence timer has passed.
    if (attackPressedTimer > 0.2f) {
        attackPressed = false;
        if (attackState == 0) canAttack = true;
    } else if (!attackPressed) {
        if (attackState == 0) canAttack = true;
    } else if (canAttack &&
               ((attackState == 0 && waitingBetweenAttacksTimer > attacking.waitingTimeBetweenAttacks) ||
                (attackState == 1 && waitingBetweenAttacksTimer > attacking.waitingTimeBetweenMidAirAttacks &&
                 (!attackedInMidAir || !attacking.onlyAllowMidAirAttackOnce)))) {
        Attack();
        if (attackState == 1) attackedInMidAir = true;
        canAttack = false;
        waitingBetweenAttacksTimer = 0.0f;
    }

    waitingBetweenAttacksTimer += k_tick;
    if (platform::Animator* a = guarded_animator()) a->set_float("attackState", static_cast<float>(attackState));
}

// ----------------------------------------------------------------------------- stage 3: input shaping

Vec3 PlayerController::stage3_shape_input() const {
    Vec3 input(axis("Horizontal"), 0.0f, axis("Vertical"));
    // Square response: the direction stays, the length becomes the square of the deflection (at most 1).
    // A deflection shorter than 0.00001 counts as no deflection here and is left as it is.
    if (platform::not_equal(input, platform::k_vec3_zero)) {
        const float m = platform::magnitude(input);
        const float capped = std::min(1.0f, m);
        input = input / m * (capped * capped);
    }
    return input;
}

// ----------------------------------------------------------------------------------- stage 4: turning

void PlayerController::stage4_turn(float input_length) {
    if (input_length > 0.0f) {
        // Without a camera the stick's directions are taken relative to world forward.
        const float camera_yaw = playerCamera ? playerCamera.euler_angles().y : 0.0f;
        const float yaw = camera_yaw + std::atan2(axis("Horizontal"), axis("Vertical")) * k_stick_yaw_degrees;
        const ObjectRef self = object();
        self.set_rotation(platform::lerp(self.rotation(), platform::euler_to_quat(Vec3(0.0f, yaw, 0.0f)),
                                         rotationSpeed2 * delta_time()));
        // Tested before it is raised, so for one step the rate can exceed 1.
        if (accelerationRate < 1.0f) {
            accelerationRate = accelerationRate + acceleration2 * 0.01f;
        } else {
            accelerationRate = 1.0f;
        }
    } else {
        accelerationRate = 0.0f;
    }
}

// ------------------------------------------------------------------------------------- stage 5: speed

void PlayerController::stage5_speed(float input_length) {
    const float blend = delta_time() * 8.0f;
    // Side and forward weights: a sideways stick drives h toward 1, a forward or backward one v.
    h = platform::lerp(h, (std::fabs(axis_raw("Horizontal")) - std::fabs(axis_raw("Vertical")) + 1.0f) * 0.5f, blend);
    v = platform::lerp(v, (std::fabs(axis_raw("Vertical")) - std::fabs(axis_raw("Horizontal")) + 1.0f) * 0.5f, blend);
    if (input_length != 0.0f) {
        const float directional_speed = axis("Vertical") < 0.0f ? backSpeed2 : forwardSpeed2;
        const float target = v * directional_speed + h * sideSpeed2;
        // The product is stored; the next step's interpolation starts from it.
        moveSpeed = platform::lerp(moveSpeed, target, blend) * input_length * accelerationRate;
    }
    if (platform::Animator* a = guarded_animator()) a->set_float("speed", moveSpeed);
}

// ------------------------------------------------------------------------ stage 6: speeds for movement

void PlayerController::stage6_speeds_for_movement() {
    airSpeed = moveSpeed * midAirMovementSpeedMultiple2;
    decelerationRate = decelerationRate + deceleration / 10.0f;
    if (movement.movementFriction > 0.0f) {
        moveSpeedAndFriction =
            platform::lerp(moveSpeedAndFriction, moveSpeed, 24.0f / movement.movementFriction * delta_time());
    } else {
        moveSpeedAndFriction = moveSpeed;
    }
}
