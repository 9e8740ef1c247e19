// The window's events as the engine's input: mouse, the first touch and keys (on a virtual display).

#include "common/virtual_display.h"
#include "platform/input.h"
#include "platform/window.h"

#include <gtest/gtest.h>

using platform::Input;
using platform::Key;
using platform::Vec2;
using platform::Window;

namespace {

// Each test gets its own hidden 300x200 window and its own Input. Tests post events to the window,
// call frame() to deliver them, then check what Input reports.
class WindowEvents : public ::testing::Test {
protected:
    void SetUp() override {
        auto& display = testing_support::VirtualDisplay::shared();
        // The skip returns from SetUp at once, so window stays null; GoogleTest then doesn't run
        // the test body that would dereference it.
        if (!display.available()) GTEST_SKIP() << display.why();
        platform::WindowOptions o;
        o.width = 300;
        o.height = 200;
        o.hidden = true;
        o.vsync = false;
        window = std::make_unique<Window>(o);
        input.begin_frame(1.0f / 60.0f);
        // Draining these here keeps them out of the first frame() a test checks.
        window->poll(input);  // whatever the window system sends on opening
    }
    // A new frame whose events are the ones posted since the last.
    void frame() {
        // begin_frame comes before poll so that the presses and releases poll delivers count for
        // the new frame.
        input.begin_frame(1.0f / 60.0f);
        window->poll(input);
    }
    std::unique_ptr<Window> window;
    Input input;
};

TEST_F(WindowEvents, OpensAtTheRequestedSizeWithAnOpenGlContext) {
    EXPECT_EQ(window->width(), 300);
    EXPECT_EQ(window->height(), 200);
    EXPECT_FALSE(window->gl_renderer_name().empty());
}

TEST_F(WindowEvents, MouseMovesAndPressesThePointer) {
    window->post_mouse_motion(Vec2(40, 50));
    frame();
    EXPECT_EQ(input.mouse_position(), Vec2(40, 50));
    EXPECT_FALSE(input.get_mouse_button(0));
    // No motion event goes with this press, so the pointer must take its position from the button
    // event itself.
    window->post_mouse_button(Vec2(60, 70), true);
    frame();
    EXPECT_TRUE(input.get_mouse_button_down(0));
    EXPECT_TRUE(input.get_mouse_button(0));
    EXPECT_EQ(input.mouse_position(), Vec2(60, 70));
    window->post_mouse_motion(Vec2(80, 90));
    window->post_mouse_button(Vec2(80, 90), false);
    frame();
    EXPECT_TRUE(input.get_mouse_button_up(0));
    EXPECT_FALSE(input.get_mouse_button(0));
}

TEST_F(WindowEvents, AQuickClickWithinOneFrameIsNotLost) {
    // Both events reach Input in a single poll, so the down and up edges must both show in the
    // same frame.
    window->post_mouse_button(Vec2(10, 10), true);
    window->post_mouse_button(Vec2(10, 10), false);
    frame();
    EXPECT_TRUE(input.get_mouse_button_down(0));
    EXPECT_TRUE(input.get_mouse_button_up(0));
}

TEST_F(WindowEvents, TheFirstTouchDrivesThePointerAndLaterTouchesAreIgnored) {
    // Touch positions are fractions of the window size: 0.5 * 300 = 150 and 0.25 * 200 = 50. The
    // flags mark the finger going down and lifting.
    window->post_touch(7, Vec2(0.5f, 0.25f), true, false);
    frame();
    EXPECT_TRUE(input.get_mouse_button(0));
    EXPECT_EQ(input.mouse_position(), Vec2(150, 50));
    // A second finger neither moves nor releases the pointer; the mouse is ignored meanwhile.
    window->post_touch(8, Vec2(0.9f, 0.9f), true, false);
    window->post_touch(8, Vec2(0.9f, 0.9f), false, true);
    // If this were honoured, it would release the button and move the pointer to (5, 5), failing
    // both checks below.
    window->post_mouse_button(Vec2(5, 5), false);
    frame();
    EXPECT_TRUE(input.get_mouse_button(0));
    EXPECT_EQ(input.mouse_position(), Vec2(150, 50));
    // With neither flag set this is a drag by the first finger, to 0.1 * 300 = 30 and 0.5 * 200 =
    // 100.
    window->post_touch(7, Vec2(0.1f, 0.5f), false, false);
    frame();
    EXPECT_EQ(input.mouse_position(), Vec2(30, 100));
    window->post_touch(7, Vec2(0.1f, 0.5f), false, true);
    frame();
    EXPECT_TRUE(input.get_mouse_button_up(0));
    EXPECT_FALSE(input.get_mouse_button(0));
}

TEST_F(WindowEvents, KeysPressKeysAndDriveTheNamedAxesAndButtons) {
    window->post_key(Key::d, true);
    window->post_key(Key::space, true);
    frame();
    EXPECT_TRUE(input.get_key(Key::d));
    EXPECT_FLOAT_EQ(input.get_axis_raw("Horizontal"), 1.0f);
    EXPECT_TRUE(input.get_button_down("Jump"));
    // Only d is released; space stays down, so "Jump" must still read as held in the second frame.
    window->post_key(Key::d, false);
    window->post_key(Key::up_arrow, true);
    frame();
    EXPECT_FALSE(input.get_key(Key::d));
    EXPECT_FLOAT_EQ(input.get_axis_raw("Vertical"), 1.0f);
    EXPECT_TRUE(input.get_button("Jump"));
}

}  // namespace
