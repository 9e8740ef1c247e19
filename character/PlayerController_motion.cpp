// PlayerController: stages 14 to 20 of the physics step, movement, sliding, gravity and output.
//
// Not built yet: each stage below is an entry point that the physics step already calls in its place,
// behind the section guards of the when-disabled switches (stages 14 and 16 are skipped there, with the
// skipped values set in their place; stage 19 is told whether to add gravity).

#include "character/PlayerController.h"

// Stage 14: the ground or air movement vector along the character's forward axis; writes `rotationSpeed2`.
void PlayerController::stage14_movement_vector(float input_length) { (void)input_length; }

// Stage 15: the slide vector reset.
void PlayerController::stage15_slide_vector_reset() {}

// Stage 16: the sliding block and the slide friction; writes `jumpPossible`.
void PlayerController::stage16_sliding_block() {}

// Stage 17: the late clearing of `jumpPerformed`.
void PlayerController::stage17_late_jump_clear() {}

// Stage 18: the ground stick.
void PlayerController::stage18_ground_stick() {}

// Stage 19: gravity (when `add_gravity`), the fall-speed limit and the head-hit stop.
void PlayerController::stage19_gravity(bool add_gravity) { (void)add_gravity; }

// Stage 20: output through the character mover or the rigid body.
void PlayerController::stage20_output() {}
