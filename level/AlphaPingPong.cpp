/*
 * A single timer serves as both clock and alpha: it climbs, turns at 1, falls, and is written each
 * frame over the colour read in start.
 */
#include "level/AlphaPingPong.h"

#include "platform/ui.h"

namespace {
constexpr float k_fade_rate = 2.0f;  // alpha units per second
}  // namespace

void AlphaPingPong::describe(platform::TypeBuilder<AlphaPingPong>&) {}

void AlphaPingPong::start() {
    if (auto image = object().get<platform::Image>()) col = image->color;
}

void AlphaPingPong::update() {
    const float dt = delta_time();
    if (side == 0) {
        timer += k_fade_rate * dt;
        if (timer > 1.0f) {
            timer = 1.0f;
            side = 1;
        }
    } else {
        timer -= k_fade_rate * dt;
        if (timer < 0.0f) {
            world().destroy(*this);
            // Clamped so that the last write leaves the image at alpha 0, not below it.
            timer = 0.0f;
        }
    }
    if (auto image = object().get<platform::Image>()) image->color = platform::Color{col.r, col.g, col.b, timer};
}
