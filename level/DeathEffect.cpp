/*
 * Adds to the object's z angle each frame; at 40 degrees per second, a roll from 0 takes about
 * 1.75 s to pass 70.
 */
#include "level/DeathEffect.h"

namespace {
constexpr float k_roll_speed = 40.0f;  // degrees per second
constexpr float k_final_roll = 70.0f;
}  // namespace

void DeathEffect::describe(platform::TypeBuilder<DeathEffect>&) {}

void DeathEffect::update() {
    const platform::ObjectRef hero = object();
    hero.set_euler_angles(hero.euler_angles() + platform::Vec3(0.0f, 0.0f, k_roll_speed * delta_time()));
    if (hero.euler_angles().z > k_final_roll) world().destroy(*this);
}
