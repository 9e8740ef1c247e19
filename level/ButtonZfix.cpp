/*
 * Pulses an object's scale at a constant rate by flipping a direction flag at either bound; from
 * scale 1 the defaults take about 0.67 seconds each way.
 */
#include "level/ButtonZfix.h"

namespace {
constexpr float k_default_speed = 0.3f;
constexpr float k_default_scale = 1.2f;
}  // namespace

void ButtonZfix::describe(platform::TypeBuilder<ButtonZfix>& t) {
    t.field("scale", &ButtonZfix::scale).field("speed", &ButtonZfix::speed);
}

void ButtonZfix::start() {
    sc = startSc = object().local_scale().x;
    if (speed == 0.0f) speed = k_default_speed;
    if (scale == 0.0f) scale = k_default_scale;
    step = 1;
}

void ButtonZfix::update() {
    const float d = delta_time() * speed;
    const platform::ObjectRef self = object();
    if (step != 0) {
        sc -= d;
        self.set_local_scale(platform::Vec3(sc, sc, 1.0f));
        // Tested after the scale is written, so the pulse can pass its bound by one frame's
        // change.
        if (sc < startSc) step = 0;
    } else {
        sc += d;
        self.set_local_scale(platform::Vec3(sc, sc, 1.0f));
        if (sc > startSc * scale) step = 1;
    }
}
