// The on-screen joystick: a drag that starts on it gives the input's joystick axes.

#include "platform/joystick.h"

#include "common/test_world.h"
#include "platform/input.h"
#include "platform/services.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <vector>

using platform::Joystick;
using platform::ObjectRef;
using platform::Vec2;

namespace {

// A 1080 x 1920 screen with a joystick of 300 x 300 reference pixels centred at (540, 1500): its travel
// is 150 pixels. A 500-pixel button-like panel lies elsewhere.
struct Pad {
    // Declared before ui, whose initialiser dereferences tw.world; members are built in
    // declaration order and destroyed in reverse, so the world also outlives ui.
    testing_support::TestWorld tw;
    platform::Input input;
    platform::Ui ui{*tw.world};
    ObjectRef stick;
    ObjectRef knob;
    ObjectRef panel;
    static constexpr float k_cx = 540.0f;
    static constexpr float k_cy = 1500.0f;

    Pad() {
        tw.types.add<platform::Canvas>("Canvas");
        tw.types.add<platform::UiRect>("UiRect");
        tw.types.add<platform::Image>("Image");
        tw.types.add<Joystick>("Joystick");
        tw.world->services().input = &input;
        tw.world->services().ui = &ui;
        // The pointer is handled inside the world's frame, after frame() has fed the input. The
        // hook captures this, so a Pad must stay where it was built.
        tw.world->before_frame = [this](platform::World&) { ui.handle_pointer(); };
        ui.set_screen(1080, 1920);

        ObjectRef canvas = tw.world->create_object("Canvas");
        canvas.add<platform::Canvas>();
        panel = tw.world->create_object("Panel", canvas);
        auto pr = panel.add<platform::UiRect>();
        pr->size = Vec2(500.0f, 500.0f);
        // Measured from the screen centre at (540, 960), with negative y going up, so the panel's
        // middle lands at (540, 460).
        pr->position = Vec2(0.0f, -500.0f);
        panel.add<platform::Image>();

        stick = tw.world->create_object("Joystick", canvas);
        auto r = stick.add<platform::UiRect>();
        // Anchored to the bottom centre, (540, 1920); the offset of -420 below brings the centre
        // to y = 1500, which is k_cy.
        r->anchor_min = r->anchor_max = Vec2(0.5f, 1.0f);
        r->position = Vec2(0.0f, -420.0f);
        r->size = Vec2(300.0f, 300.0f);
        stick.add<platform::Image>();
        knob = tw.world->create_object("Handle", stick);
        knob.add<platform::UiRect>()->size = Vec2(100.0f, 100.0f);
        knob.add<platform::Image>()->raycast_target = false;
        stick.add<Joystick>()->handle = knob;
        // Runs one frame with the pointer up, so each test starts from a scene that has already
        // been through a frame.
        frame();
    }
    // One frame with the pointer at a screen point, pressed or not.
    void frame(Vec2 at = Vec2(0.0f), int down = -1) {
        // The frame has to begin before the pointer is fed, because press and release count for
        // the frame in which they arrive. The world runs last and sees the new state.
        input.begin_frame(1.0f / 60.0f);
        input.set_pointer_position(at);
        // The default of -1 feeds no button change, so a held pointer stays held while it moves.
        if (down >= 0) input.set_pointer_down(down == 1);
        tw.world->frame(1.0 / 60.0);
    }
    Vec2 axes() const { return Vec2(input.joystick_axis("Horizontal"), input.joystick_axis("Vertical")); }
    Vec2 knob_at() const { return knob.get<platform::UiRect>()->position; }
};

void expect_near(Vec2 a, Vec2 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, b.y, 1e-5);
}

}  // namespace

TEST(Joystick, AxesAreTheOffsetOverTheRadiusClampedToTheUnitCircle) {
    struct Case {
        Vec2 point;
        float radius;
        Vec2 axes;
    };
    // Screen y grows downwards while the vertical axis grows upwards, hence the sign change: (100,
    // 140) is 40 below the centre, and 40 / 50 gives -0.8. The point (200, 200) is an offset of
    // (2, -2) radii, scaled back to length 1 with its direction kept. A zero radius gives zero
    // axes instead of a division by zero.
    const Vec2 c(100.0f, 100.0f);
    const std::vector<Case> cases = {
        {c, 50.0f, {0.0f, 0.0f}},
        {{125.0f, 100.0f}, 50.0f, {0.5f, 0.0f}},
        {{100.0f, 50.0f}, 50.0f, {0.0f, 1.0f}},     // up the screen is +V
        {{100.0f, 140.0f}, 50.0f, {0.0f, -0.8f}},
        {{300.0f, 100.0f}, 50.0f, {1.0f, 0.0f}},    // clamped
        {{200.0f, 200.0f}, 50.0f, {0.70710678f, -0.70710678f}},
        {{130.0f, 60.0f}, 50.0f, {0.6f, 0.8f}},     // on the circle: kept
        {{125.0f, 100.0f}, 0.0f, {0.0f, 0.0f}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "point " << k.point.x << "," << k.point.y << " radius " << k.radius);
        expect_near(Joystick::axes_at(c, k.radius, k.point), k.axes);
    }
}

TEST(Joystick, DragFromInsideSetsTheAxesAndTheReleaseRestsThem) {
    Pad pad;
    // 75 pixels right and 75 up, over a travel of 150, gives 0.5 on both axes. The handle keeps
    // screen directions, so its y is -75.
    pad.frame(Vec2(Pad::k_cx + 75.0f, Pad::k_cy - 75.0f), 1);
    expect_near(pad.axes(), Vec2(0.5f, 0.5f));
    // Dragging the joystick does not hide the press from the game's mouse reads.
    EXPECT_TRUE(pad.input.get_mouse_button(0));
    EXPECT_TRUE(pad.stick.get<Joystick>()->dragging());
    expect_near(pad.knob_at(), Vec2(75.0f, -75.0f));
    // Dragged far outside: the handle stops at the rim and the axes at the unit circle.
    pad.frame(Vec2(Pad::k_cx - 600.0f, Pad::k_cy));
    expect_near(pad.axes(), Vec2(-1.0f, 0.0f));
    expect_near(pad.knob_at(), Vec2(-150.0f, 0.0f));
    EXPECT_TRUE(pad.input.get_mouse_button(0));
    pad.frame(Vec2(Pad::k_cx - 600.0f, Pad::k_cy), 0);
    expect_near(pad.axes(), Vec2(0.0f, 0.0f));
    expect_near(pad.knob_at(), Vec2(0.0f, 0.0f));
    EXPECT_FALSE(pad.stick.get<Joystick>()->dragging());
}

TEST(Joystick, PressStartedElsewhereDoesNotMoveIt) {
    Pad pad;
    // What counts is where the press began: the pointer then slides onto the joystick while still
    // held, and nothing moves.
    pad.frame(Vec2(540.0f, 460.0f), 1);  // on the panel
    pad.frame(Vec2(Pad::k_cx + 100.0f, Pad::k_cy));
    pad.frame(Vec2(Pad::k_cx + 140.0f, Pad::k_cy - 10.0f));
    expect_near(pad.axes(), Vec2(0.0f, 0.0f));
    EXPECT_FALSE(pad.stick.get<Joystick>()->dragging());
}

TEST(Joystick, AxesSetOtherwiseStayWhileItIsNotDragged) {
    Pad pad;
    pad.input.set_joystick(0.3f, -0.9f);
    // Alternates release and press at a corner away from the joystick. An idle joystick must not
    // write zeros over axes set by another source, even when a pointer lets go.
    for (int i = 0; i < 10; ++i) pad.frame(Vec2(10.0f, 10.0f), i % 2);
    expect_near(pad.axes(), Vec2(0.3f, -0.9f));
}

TEST(Joystick, SwitchedOffMidDragLetsGo) {
    Pad pad;
    pad.frame(Vec2(Pad::k_cx, Pad::k_cy - 150.0f), 1);
    expect_near(pad.axes(), Vec2(0.0f, 1.0f));
    // Switching the object off clears the axes at once; no frame runs before the check.
    pad.stick.set_active(false);
    expect_near(pad.axes(), Vec2(0.0f, 0.0f));
    pad.stick.set_active(true);
    // The pointer is still held and over the joystick, but the old drag does not resume.
    pad.frame(Vec2(Pad::k_cx + 150.0f, Pad::k_cy));
    expect_near(pad.axes(), Vec2(0.0f, 0.0f));
}
