/*
 * Looks the hero up once at start, then polls its yaw each update until the hint can go.
 */
#include "level/Tutorial2.h"

namespace {
constexpr float k_turned_yaw = 340.0f;  // degrees, read in 0..360
}  // namespace

void Tutorial2::describe(platform::TypeBuilder<Tutorial2>&) {}

void Tutorial2::start() { Hero = find("Hero"); }

void Tutorial2::update() {
    if (Hero && Hero.euler_angles().y > k_turned_yaw) world().destroy(object());
}
