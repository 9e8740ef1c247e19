// Follow: a fixed world offset from a target, optionally eased.

#include "platform/follow.h"

#include <cmath>

namespace platform {

void Follow::describe(TypeBuilder<Follow>& t) {
    t.field("target", &Follow::target).field("offset", &Follow::offset).field("smoothing", &Follow::smoothing);
}

void Follow::update() {
    if (!target) return;
    const Vec3 wanted = target.position() + offset;
    if (smoothing <= 0.0f) {
        object().set_position(wanted);
        return;
    }
    // Frame-rate independent easing: the same share of the gap closes per second whatever the frames.
    const float share = 1.0f - std::exp(-smoothing * delta_time());
    object().set_position(lerp(object().position(), wanted, share));
}

}  // namespace platform
