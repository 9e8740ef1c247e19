// PlayerController: stages 7 to 13 of the physics step, the ground and slope probes.
//
// Not built yet: each stage below is an entry point that the physics step already calls in its place.
// Until they are written the character's picture of the ground stays as the state fields hold it.

#include "character/PlayerController.h"

// Stage 7: the 17 lines of the ground probe pattern as yellow debug lines, when asked for.
void PlayerController::stage7_debug_lines() {}

// Stage 8: the ground test with the ground probe pattern; sets the grounded flag.
void PlayerController::stage8_ground_test() {}

// Stage 9: the near-ground ray (`angHit`); returns the near angle for stage 10.
float PlayerController::stage9_near_ground_ray() { return 0.0f; }

// Stage 10: the slope under the feet with the slope probe ring and its fallbacks.
void PlayerController::stage10_slope_under_feet(float near_angle) { (void)near_angle; }

// Stage 11: the wall test (`stoppedOnWall`).
void PlayerController::stage11_wall_test() {}

// Stage 12: the slope angle from the stored hit, then the valley test.
void PlayerController::stage12_slope_angle_and_valley() { CheckIfInBetweenSlopes(); }

// Stage 13: the uphill test.
void PlayerController::stage13_uphill_test() {}
