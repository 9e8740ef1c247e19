// PlayerController: the contact reports and the valley test.
//
// Not built yet: the engine already delivers both reports here, and stage 12 calls the valley test.

#include "character/PlayerController.h"

// A hit of the character mover while it moves (inside stage 20).
void PlayerController::on_controller_collider_hit(const platform::ControllerHit& report) { (void)report; }

// The rigid body's contact points with one object, after the physics update.
void PlayerController::on_collision_stay(const platform::CollisionContact& contact) { (void)contact; }

// The valley test with its 17 probe pairs.
void PlayerController::CheckIfInBetweenSlopes() {}
