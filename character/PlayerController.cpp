// PlayerController: field tables, life cycle, the animator guard and Attack.
//
// Sections: field tables, life cycle (start, StartUp, switch-off handling, disabled stepping, quit),
// engine calls, animator and input helpers.

#include "character/PlayerController.h"

#include "platform/input.h"
#include "platform/render.h"
#include "platform/services.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

using platform::FieldTable;

// ------------------------------------------------------------------------------------------ field tables

void PlayerController::Grounded::describe(FieldTable<Grounded>& t) {
    // Each entry pairs a name with a member pointer, so renaming the member does not change the
    // string; the two have to be edited together.
    t.field("showGroundDetectionRays", &Grounded::showGroundDetectionRays);
    t.field("maxGroundedHeight", &Grounded::maxGroundedHeight);
    t.field("maxGroundedRadius", &Grounded::maxGroundedRadius);
    t.field("maxGroundedDistance", &Grounded::maxGroundedDistance);
    // A result among settings: a value loaded here lasts only until the next ground test
    // overwrites it.
    t.field("currentlyGrounded", &Grounded::currentlyGrounded);
}

void PlayerController::Movement::describe(FieldTable<Movement>& t) {
    t.field("forwardSpeed", &Movement::forwardSpeed);
    t.field("sideSpeed", &Movement::sideSpeed);
    t.field("backSpeed", &Movement::backSpeed);
    t.field("midAirMovementSpeedMultiple", &Movement::midAirMovementSpeedMultiple);
    t.field("acceleration", &Movement::acceleration);
    t.field("movementFriction", &Movement::movementFriction);
    t.field("rotationSpeed", &Movement::rotationSpeed);
    t.field("midAirRotationSpeedMultiple", &Movement::midAirRotationSpeedMultiple);
    t.field("slopeSlideSpeed", &Movement::slopeSlideSpeed);
    t.field("slideFriction", &Movement::slideFriction);
    t.field("enableMovementWhenScriptDisabled", &Movement::enableMovementWhenScriptDisabled);
}

void PlayerController::Jumping::describe(FieldTable<Jumping>& t) {
    t.field("jumpHeight", &Jumping::jumpHeight);
    t.field("allowJumpWhenSlidingFacingUphill", &Jumping::allowJumpWhenSlidingFacingUphill);
    t.field("allowJumpWhenSlidingFacingDownhill", &Jumping::allowJumpWhenSlidingFacingDownhill);
    t.field("enableJumpingWhenScriptDisabled", &Jumping::enableJumpingWhenScriptDisabled);
}

void PlayerController::Attacking::describe(FieldTable<Attacking>& t) {
    t.field("waitingTimeBetweenAttacks", &Attacking::waitingTimeBetweenAttacks);
    t.field("onlyAllowMidAirAttackOnce", &Attacking::onlyAllowMidAirAttackOnce);
    t.field("waitingTimeBetweenMidAirAttacks", &Attacking::waitingTimeBetweenMidAirAttacks);
    t.field("attackInputButton", &Attacking::attackInputButton);
    t.field("enableAttackingWhenScriptDisabled", &Attacking::enableAttackingWhenScriptDisabled);
}

void PlayerController::describe(platform::TypeBuilder<PlayerController>& t) {
    t.field("playerCamera", &PlayerController::playerCamera);
    t.field("slopeLimit", &PlayerController::slopeLimit);
    t.field("gravity", &PlayerController::gravity);
    t.field("enableGravityWhenScriptDisabled", &PlayerController::enableGravityWhenScriptDisabled);
    // The four section structs are registered as single fields; their members come from the
    // describe functions above, so a new setting belongs in its section's table, not here.
    t.field("grounded", &PlayerController::grounded);
    t.field("movement", &PlayerController::movement);
    t.field("jumping", &PlayerController::jumping);
    t.field("attacking", &PlayerController::attacking);
    t.field("collisionLayers", &PlayerController::collisionLayers);
    t.method("StartUp", &PlayerController::StartUp);
    t.method("Jump", &PlayerController::Jump);
    t.method("Attack", &PlayerController::Attack);
    t.method("CheckIfInBetweenSlopes", &PlayerController::CheckIfInBetweenSlopes);
}

// -------------------------------------------------------------------------------------------- life cycle

void PlayerController::start() {
    // Until this is set, on_disable returns at once, so a component switched off before its start
    // launches no disabled stepping.
    started = true;
    // Seeds the height with the starting position, since the header's 0 would be wrong for a
    // character placed at any other height.
    lastY = object().position().y;
    waitingBetweenAttacksTimer = attacking.waitingTimeBetweenAttacks;
    // A camera set in the scene wins. Without a main camera the reference stays unset, and start
    // does not look again.
    if (!playerCamera) {
        if (const auto main_camera = platform::Camera::main(world())) playerCamera = main_camera->object();
    }
}

// On a component that has already started, the switch-off can run the full on_disable work:
// pending presses and speed are reset, and a DisabledUpdate routine may begin that still makes one
// pass after the switch-on.
void PlayerController::StartUp() {
    set_enabled(false);
    set_enabled(true);
    // Set after the toggle, so on a component that has not started yet, an on_disable raised by it
    // still sees false and does nothing.
    started = true;
}

void PlayerController::on_disable() {
    // After the quit flag is set, switching off neither starts a routine nor touches the animator.
    if (!started || turnedOff) return;
    // One switch is enough, because the routine runs the whole step and each section checks its
    // own switch. With the default settings gravity alone is on, which already starts it.
    if (attacking.enableAttackingWhenScriptDisabled || enableGravityWhenScriptDisabled ||
        jumping.enableJumpingWhenScriptDisabled || movement.enableMovementWhenScriptDisabled) {
        // The routine waits before its first pass, so the resets below are done by the time it
        // steps the character.
        start_routine(DisabledUpdate());
    }
    if (!movement.enableMovementWhenScriptDisabled) {
        moveSpeed = 0.0f;
        // Clearing moveSpeed does not reach the animator by itself, so the zero is sent as well;
        // without a usable animator just the field is reset.
        if (platform::Animator* a = guarded_animator()) a->set_float("speed", 0.0f);
    }
    // A press taken before the switch-off would otherwise stay pending until the component is on
    // again.
    if (!jumping.enableJumpingWhenScriptDisabled) jumpPressed = false;
    if (!attacking.enableAttackingWhenScriptDisabled) attackPressed = false;
}

// Runs at once up to its first wait. The engine ends it early when the object is deactivated or the
// component destroyed; switching the component on lets it make one more pass and then end.
platform::Routine PlayerController::DisabledUpdate() {
    while (!enabled()) {
        co_await platform::wait_seconds(0.01f);
        // Stands in for both engine calls, one frame pass followed by one physics step. The two
        // therefore run one to one here, at nominally 100 passes a second, whatever the engine's
        // own rates are.
        per_frame_work();
        physics_step();
    }
}

void PlayerController::on_application_quit() { turnedOff = true; }

// ------------------------------------------------------------------------------------------ engine calls

void PlayerController::update() { per_frame_work(); }

void PlayerController::fixed_update() { physics_step(); }

void PlayerController::Attack() {
    // Plays the animation and nothing else: the attack timers and press flags stay as they are, so
    // a direct call does not wait for the cadence.
    if (platform::Animator* a = guarded_animator()) a->cross_fade("Attack", 0.0f, -1, 0.0f);
}

// ------------------------------------------------------------------------------ animator and input

platform::Animator* PlayerController::guarded_animator() const {
    // Looked up and tested anew on each call; callers use the pointer at once and skip their
    // animator work on null.
    platform::Animator* a = animator.get();
    return a != nullptr && a->has_controller() ? a : nullptr;
}

float PlayerController::axis(const char* name) const {
    // The service is fetched on every call rather than kept, so one that appears or goes away
    // later is noticed.
    const platform::Input* input = world().services().input;
    return input != nullptr ? input->get_axis(name) : 0.0f;
}

float PlayerController::axis_raw(const char* name) const {
    const platform::Input* input = world().services().input;
    return input != nullptr ? input->get_axis_raw(name) : 0.0f;
}

bool PlayerController::button(const std::string& name) const {
    const platform::Input* input = world().services().input;
    return input != nullptr && input->get_button(name);
}

bool PlayerController::button_down(const char* name) const {
    const platform::Input* input = world().services().input;
    return input != nullptr && input->get_button_down(name);
}
