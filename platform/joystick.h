#pragma once
// The on-screen joystick of the level scenes: a retained-UI widget that, while a press that began on it
// is held, gives the input's joystick axes ("Horizontal", "Vertical") the handle's offset from the
// widget's centre over its radius, clamped to the unit circle, +1 right and up. At rest, and after the
// release, the axes are 0. The widget writes the axes only while it holds a press and once at its
// release, so axes set by other means (the input script's `stick`) stay as they were set meanwhile;
// a press that lands on the widget takes the axes from the drag instead, so a script that sets `stick`
// presses somewhere else.
//
// Scene use: an object under a canvas with a UiRect and an Image (the base, which takes the press),
// this component, and a child with its own UiRect anchored at the centre and an Image that does not
// take the pointer (the handle, moved with the drag).

#include "platform/math.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace platform {

class Joystick : public Component, public UiPointerHandler {
public:
    // Travel of the handle from the centre, in reference pixels; 0 takes half the rectangle's smaller side.
    float radius = 0.0f;
    // The object drawn as the handle; its UiRect position follows the drag. May be unset.
    ObjectRef handle;

    // Scene fields: "radius", "handle".
    static void describe(TypeBuilder<Joystick>& t);

    // The axes of a pointer at `point` on a stick centred at `centre` with travel `radius` (both in the
    // same pixels, +y down): the offset over the radius with +y up, clamped to the unit circle.
    static Vec2 axes_at(Vec2 centre, float radius, Vec2 point);

    // The axes the widget gives now; (0, 0) at rest.
    Vec2 value() const { return value_; }
    // True while the widget holds a press.
    bool dragging() const { return dragging_; }
    // The stick's centre and travel in screen pixels, for whatever drags it as a finger would (the
    // autoplay, tests); false when it is not on a canvas.
    bool screen_geometry(Vec2& centre, float& travel) const;

    void on_disable() override;
    void on_pointer_down(const PointerEvent& event) override;
    void on_pointer_drag(const PointerEvent& event) override;
    void on_pointer_up(const PointerEvent& event, bool over) override;

private:
    void follow(const PointerEvent& event);
    void let_go();
    void apply(Vec2 value, float travel);
    // Travel of a stick laid out in `rect`: its radius, or half the rectangle's shorter side.
    float travel_in(const Rect& rect) const;

    Vec2 value_{0.0f, 0.0f};
    bool dragging_ = false;
};

}  // namespace platform
