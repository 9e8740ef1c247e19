/*
 * Turns a held pointer into two axes. A press starts the drag, later moves recompute the axes from
 * the widget's laid-out centre, and release or disabling resets them. Both ways end in apply,
 * which updates the stored value, the input and the handle together.
 */
#include "platform/joystick.h"

#include "platform/input.h"
#include "platform/services.h"

#include <algorithm>

namespace platform {

void Joystick::describe(TypeBuilder<Joystick>& t) {
    t.field("radius", &Joystick::radius).field("handle", &Joystick::handle);
}

Vec2 Joystick::axes_at(Vec2 centre, float radius, Vec2 point) {
    // Written as a negated test so that NaN is refused along with zero and negative radii, before
    // the division.
    if (!(radius > 0.0f)) return Vec2(0.0f, 0.0f);
    // Screen and canvas pixels grow downward; the vertical axis grows upward.
    Vec2 v((point.x - centre.x) / radius, (centre.y - point.y) / radius);
    const float length = glm::length(v);
    // Scaling both parts keeps the direction: (1.2, 1.6) has length 2 and becomes (0.6, 0.8).
    if (length > 1.0f) v /= length;
    return v;
}

void Joystick::on_disable() {
    if (dragging_) let_go();
}

void Joystick::on_pointer_down(const PointerEvent& event) {
    dragging_ = true;
    follow(event);
}

void Joystick::on_pointer_drag(const PointerEvent& event) {
    if (dragging_) follow(event);
}

void Joystick::on_pointer_up(const PointerEvent&, bool) {
    if (dragging_) let_go();
}

void Joystick::follow(const PointerEvent& event) {
    const Ui* ui = world().services().ui;
    if (ui == nullptr) return;
    const Rect rect = ui->layout_rect(object());
    const float travel = travel_in(rect);
    const Vec2 centre(rect.x + 0.5f * rect.width, rect.y + 0.5f * rect.height);
    apply(axes_at(centre, travel, event.canvas_position), travel);
}

float Joystick::travel_in(const Rect& rect) const {
    return radius > 0.0f ? radius : 0.5f * std::min(rect.width, rect.height);
}

bool Joystick::screen_geometry(Vec2& centre, float& travel) const {
    const Ui* ui = world().services().ui;
    if (ui == nullptr) return false;
    const auto canvas = ui->canvas_of(object());
    if (!canvas) return false;
    const Rect r = ui->screen_rect(object());
    centre = Vec2(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
    // The layout travel is in reference pixels, so the canvas scale turns it into screen pixels:
    // 50 at scale 2 gives 100.
    travel = travel_in(ui->layout_rect(object())) * ui->canvas_scale(*canvas);
    return true;
}

void Joystick::let_go() {
    dragging_ = false;
    apply(Vec2(0.0f, 0.0f), 0.0f);
}

void Joystick::apply(Vec2 value, float travel) {
    value_ = value;
    if (Input* input = world().services().input) input->set_joystick(value.x, value.y);
    if (handle) {
        // Layout y grows downward, so the vertical axis is negated: (0.6, 0.8) with travel 50 puts
        // the handle at (30, -40).
        if (auto rect = handle.get<UiRect>()) rect->position = Vec2(value.x, -value.y) * travel;
    }
}

}  // namespace platform
