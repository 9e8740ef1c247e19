#include "platform/input.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

using platform::Input;
using platform::Key;

struct SmoothingFrame {
    std::vector<std::pair<Key, bool>> keys;  // fed in this frame
    std::optional<float> script;             // script raw value fed in this frame
    float expected_raw;
    float expected_axis;
};

// Frames of 0.1 s fed in order to one input; every row reads "Horizontal" after feeding.
void run_smoothing(const std::vector<SmoothingFrame>& frames)
{
    Input input;
    for (size_t i = 0; i < frames.size(); ++i) {
        input.begin_frame(0.1f);
        for (const auto& [key, down] : frames[i].keys) input.set_key(key, down);
        if (frames[i].script) input.set_axis_raw("Horizontal", *frames[i].script);
        EXPECT_FLOAT_EQ(input.get_axis_raw("Horizontal"), frames[i].expected_raw) << "frame " << i;
        EXPECT_NEAR(input.get_axis("Horizontal"), frames[i].expected_axis, 1e-6f) << "frame " << i;
    }
}

TEST(Input, KeyboardAxisRampsFallsAndSnapsOnReversal)
{
    run_smoothing({
        {{{Key::d, true}}, {}, 1.0f, 0.3f},         // ramps 3 units/s
        {{}, {}, 1.0f, 0.6f},
        {{}, {}, 1.0f, 0.9f},
        {{}, {}, 1.0f, 1.0f},                       // stops at the raw value
        {{{Key::d, false}}, {}, 0.0f, 0.7f},        // gravity 3 units/s back to 0
        {{}, {}, 0.0f, 0.4f},
        {{{Key::left_arrow, true}}, {}, -1.0f, -0.3f},  // reversal: snaps to 0, then ramps
        {{}, {}, -1.0f, -0.6f},
        {{{Key::d, true}}, {}, 0.0f, -0.3f},        // both sides held cancel: gravity
        {{}, {}, 0.0f, 0.0f},
        {{}, {}, 0.0f, 0.0f},                       // rests at 0
    });
}

TEST(Input, ScriptRawAxisIsSmoothedLikeKeys)
{
    run_smoothing({
        {{}, 0.5f, 0.5f, 0.3f},
        {{}, {}, 0.5f, 0.5f},                       // held until set again
        {{}, -0.5f, -0.5f, -0.3f},                  // reversal snaps
        {{{Key::d, true}}, {}, 1.0f, 0.3f},         // the key pushes further and wins
        {{{Key::d, false}}, 0.0005f, 0.0f, 0.0f},   // inside the dead zone: no push, gravity
    });
}

TEST(Input, SmoothedAxisSettlesOncePerFrameWhateverTheReads)
{
    Input a;
    Input b;
    for (int frame = 0; frame < 4; ++frame) {
        a.begin_frame(0.05f);
        b.begin_frame(0.05f);
        // `a` is read before and after the feed and many times; `b` once. The key held since the
        // last frame already counts in this frame's value before anything is fed.
        EXPECT_NEAR(a.get_axis("Vertical"), frame == 0 ? 0.0f : 0.15f * static_cast<float>(frame + 1), 1e-6f);
        a.set_key(Key::w, true);
        b.set_key(Key::up_arrow, true);
        for (int i = 0; i < 5; ++i) a.get_axis("Vertical");
        EXPECT_FLOAT_EQ(a.get_axis("Vertical"), b.get_axis("Vertical"));
    }
    EXPECT_NEAR(b.get_axis("Vertical"), 0.6f, 1e-6f);
}

TEST(Input, VerticalAxisReadsWAndSAndArrows)
{
    Input input;
    input.begin_frame(0.1f);
    input.set_key(Key::s, true);
    EXPECT_FLOAT_EQ(input.get_axis_raw("Vertical"), -1.0f);
    EXPECT_FLOAT_EQ(input.get_axis_raw("Horizontal"), 0.0f);
    input.set_key(Key::s, false);
    input.set_key(Key::up_arrow, true);
    EXPECT_FLOAT_EQ(input.get_axis_raw("Vertical"), 1.0f);
}

TEST(Input, PointerDownAndUpOnlyInTheFrameOfTheChange)
{
    Input input;
    input.begin_frame(0.016f);
    input.set_pointer_position({120.0f, 40.0f});
    input.set_pointer_down(true);
    EXPECT_TRUE(input.get_mouse_button(0));
    EXPECT_TRUE(input.get_mouse_button_down(0));
    EXPECT_FALSE(input.get_mouse_button_up(0));
    EXPECT_EQ(input.mouse_position(), platform::Vec2(120.0f, 40.0f));

    input.begin_frame(0.016f);
    input.set_pointer_down(true);  // fed again while held: not a new press
    EXPECT_TRUE(input.get_mouse_button(0));
    EXPECT_FALSE(input.get_mouse_button_down(0));

    input.begin_frame(0.016f);
    input.set_pointer_down(false);
    EXPECT_FALSE(input.get_mouse_button(0));
    EXPECT_FALSE(input.get_mouse_button_down(0));
    EXPECT_TRUE(input.get_mouse_button_up(0));

    input.begin_frame(0.016f);
    EXPECT_FALSE(input.get_mouse_button_up(0));
    EXPECT_EQ(input.mouse_position(), platform::Vec2(120.0f, 40.0f));
}

TEST(Input, PressAndReleaseInOneFrameReportBoth)
{
    Input input;
    input.begin_frame(0.1f);
    input.set_pointer_down(true);
    input.set_pointer_down(false);
    EXPECT_FALSE(input.get_mouse_button(0));
    EXPECT_TRUE(input.get_mouse_button_down(0));
    EXPECT_TRUE(input.get_mouse_button_up(0));
    EXPECT_TRUE(input.get_button_down("Fire1"));
    EXPECT_TRUE(input.get_button_up("Fire1"));
    input.begin_frame(0.1f);
    EXPECT_FALSE(input.get_mouse_button_down(0));
    EXPECT_FALSE(input.get_mouse_button_up(0));
}

TEST(Input, OtherPointerButtonsAreNeverHeld)
{
    Input input;
    input.begin_frame(0.1f);
    input.set_pointer_down(true);
    EXPECT_FALSE(input.get_mouse_button(1));
    EXPECT_FALSE(input.get_mouse_button_down(1));
    EXPECT_FALSE(input.get_mouse_button(-1));
}

TEST(Input, Fire1ComesFromMouseButtonAndLeftControl)
{
    Input input;
    input.begin_frame(0.1f);
    input.set_pointer_down(true);
    EXPECT_TRUE(input.get_button("Fire1"));
    EXPECT_TRUE(input.get_button_down("Fire1"));

    // Control pressed while the mouse holds the button: still one press, no new "down".
    input.begin_frame(0.1f);
    input.set_key(Key::left_control, true);
    EXPECT_TRUE(input.get_button("Fire1"));
    EXPECT_FALSE(input.get_button_down("Fire1"));

    // One source let go, the other still holds: no release.
    input.begin_frame(0.1f);
    input.set_pointer_down(false);
    EXPECT_TRUE(input.get_button("Fire1"));
    EXPECT_FALSE(input.get_button_up("Fire1"));

    input.begin_frame(0.1f);
    input.set_key(Key::left_control, false);
    EXPECT_FALSE(input.get_button("Fire1"));
    EXPECT_TRUE(input.get_button_up("Fire1"));

    input.begin_frame(0.1f);
    input.set_key(Key::left_control, true);
    EXPECT_TRUE(input.get_button_down("Fire1"));
    EXPECT_FALSE(input.get_button("Jump"));
}

TEST(Input, JumpComesFromSpaceAndTheScript)
{
    Input input;
    input.begin_frame(0.1f);
    input.set_key(Key::space, true);
    EXPECT_TRUE(input.get_button_down("Jump"));
    EXPECT_TRUE(input.get_key_down(Key::space));
    input.begin_frame(0.1f);
    input.set_key(Key::space, false);
    EXPECT_FALSE(input.get_button("Jump"));

    input.begin_frame(0.1f);
    EXPECT_TRUE(input.set_button("Jump", true));
    EXPECT_TRUE(input.get_button("Jump"));
    EXPECT_TRUE(input.get_button_down("Jump"));
    EXPECT_FALSE(input.get_button("Fire1"));
    input.begin_frame(0.1f);
    EXPECT_TRUE(input.get_button("Jump"));  // the script's press holds until released
    EXPECT_FALSE(input.get_button_down("Jump"));
    EXPECT_TRUE(input.set_button("Jump", false));
    EXPECT_TRUE(input.get_button_up("Jump"));
}

TEST(Input, UnknownNamesReadNothingAndAreRefused)
{
    Input input;
    input.begin_frame(0.1f);
    EXPECT_FALSE(input.set_axis_raw("Mouse X", 1.0f));
    EXPECT_FALSE(input.set_button("Fire2", true));
    EXPECT_FLOAT_EQ(input.get_axis("Mouse X"), 0.0f);
    EXPECT_FLOAT_EQ(input.get_axis_raw("horizontal"), 0.0f);  // names are case-sensitive
    EXPECT_FALSE(input.get_button("Fire2"));
    EXPECT_FALSE(input.get_button_down("Fire2"));
}

TEST(Input, JoystickIsASeparateSourceHeldUntilLetGo)
{
    Input input;
    input.begin_frame(0.1f);
    input.set_joystick(0.9f, -0.25f);
    EXPECT_FLOAT_EQ(input.joystick_axis("Horizontal"), 0.9f);
    EXPECT_FLOAT_EQ(input.joystick_axis("Vertical"), -0.25f);
    EXPECT_FLOAT_EQ(input.joystick_axis("Jump"), 0.0f);
    EXPECT_FLOAT_EQ(input.get_axis_raw("Horizontal"), 0.0f);  // not mixed into the keyboard axes
    input.begin_frame(0.1f);
    EXPECT_FLOAT_EQ(input.joystick_axis("Horizontal"), 0.9f);
    input.set_joystick(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(input.joystick_axis("Vertical"), 0.0f);
}

}  // namespace

namespace {

// A press claimed by an overlay is hidden from the game from its press through its release frame; the
// raw reads still see it, and the next press is the game's again.
TEST(Input, ClaimedPressIsHiddenFromTheGameUntilItsRelease)
{
    Input input;
    struct Frame {
        bool down;
        bool claim;
        bool game_held, game_down, game_up, fire1, raw_held;
    };
    const Frame frames[] = {
        {true, true, false, false, false, false, true},     // pressed over a control
        {true, false, false, false, false, false, true},    // held
        {false, false, false, false, false, false, false},  // released: still the overlay's
        {true, false, true, true, false, true, true},       // a new press belongs to the game
        {false, false, false, false, true, false, false},
    };
    for (size_t i = 0; i < std::size(frames); ++i) {
        const Frame& f = frames[i];
        input.begin_frame(0.02f);
        input.set_pointer_down(f.down);
        if (f.claim) input.claim_pointer();
        EXPECT_EQ(input.get_mouse_button(0), f.game_held) << "frame " << i;
        EXPECT_EQ(input.get_mouse_button_down(0), f.game_down) << "frame " << i;
        EXPECT_EQ(input.get_mouse_button_up(0), f.game_up) << "frame " << i;
        EXPECT_EQ(input.get_button("Fire1"), f.fire1) << "frame " << i;
        EXPECT_EQ(input.pointer_held_raw(), f.raw_held) << "frame " << i;
    }
}

TEST(Input, ClaimWithoutAPressClaimsNothing)
{
    Input input;
    input.begin_frame(0.02f);
    input.claim_pointer();
    EXPECT_FALSE(input.pointer_claimed());
    input.set_pointer_down(true);
    EXPECT_TRUE(input.get_mouse_button_down(0));
}

}  // namespace
