// The animation preview panel on the kit's character controller: layout, groups, variants, replay.

#include "character/AnimationDebugScript.h"
#include "common/alloc_counter.h"
#include "common/test_world.h"
#include "platform/animation.h"
#include "platform/assets.h"
#include "platform/engine.h"
#include "platform/gui.h"
#include "platform/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string>


using platform::Animator;
using platform::Gui;
using platform::GuiControl;
using platform::GuiDrawItem;
using platform::Rect;
using platform::Ref;
using platform::Vec2;
using testing_support::TestWorld;

namespace {

// Draws a button after (or before) the panel, to see the state the panel leaves behind.
class OtherPanel : public platform::Component {
public:
    // Sets no font size of its own, so the drawn item shows whatever size the shared skin holds at
    // that moment.
    void on_gui() override { world().services().gui->button(Rect{0, 400, 50, 20}, "other"); }
};

// Holds a world with its own input and GUI and no engine. A test calls make_character, which also
// runs the first frame, then drives the panel with tap and frame, and reads the results from the
// GUI's draw list and from the animator.
struct PanelFixture : ::testing::Test {
    TestWorld tw;
    platform::Input input;
    Gui gui;
    std::unique_ptr<platform::Assets> assets;
    platform::ObjectRef character;
    Ref<Animator> animator;

    void SetUp() override {
        tw.types.add<Animator>("Animator");
        tw.types.add<AnimationDebugScript>("AnimationDebugScript");
        tw.types.add<OtherPanel>("OtherPanel");
        tw.world->services().input = &input;
        tw.world->services().gui = &gui;
        tw.world->add_service(&gui);
        assets = std::make_unique<platform::Assets>(SEALCAST_ASSETS_DIR, tw.types);
        platform::register_animation_asset_kinds(*assets);
        // The expected rectangles in the layout test are worked out for this size. A test that
        // wants another size sets it before make_character, because the first frame is drawn
        // there.
        gui.set_screen(1080, 1920);
    }
    // The kit character with its controller and the panel; `with_animator` false leaves the animator out.
    void make_character(bool with_animator = true) {
        character = tw.world->create_object("Character");
        if (with_animator) {
            animator = character.add<Animator>();
            animator->set_controller(assets->load<platform::AnimatorController>("animators/kit_character.json"));
        }
        character.add<AnimationDebugScript>();
        // Fills the draw list, which tap needs to find a button by its caption. The pointer is at
        // (-1, -1), outside every control.
        frame({-1, -1});
    }
    // Both flags mark a change, not a state: with neither set the pointer stays as it was, so a
    // press lasts until a later call passes up. The pointer is changed after begin_frame and
    // before the world's frame, so the panel sees the change in this same frame.
    void frame(Vec2 at, bool down = false, bool up = false) {
        input.begin_frame(1.0f / 60.0f);
        input.set_pointer_position(at);
        if (down) input.set_pointer_down(true);
        if (up) input.set_pointer_down(false);
        tw.world->frame(1.0 / 60.0);
    }
    // A tap as the headless runner makes it: press in one frame, release in the next.
    void tap(const std::string& caption) {
        // Searches what the last frame drew, so the button must have been on screen then. A failed
        // assert leaves only this helper, and the calling test goes on.
        const GuiDrawItem* item = gui.draw_list().find(GuiControl::button, caption);
        ASSERT_NE(item, nullptr) << caption;
        const Vec2 at{item->rect.x + 1.0f, item->rect.y + 1.0f};
        frame(at, true);
        frame(at, false, true);
    }
    std::string label(int index) const {
        int seen = 0;
        for (const GuiDrawItem& item : gui.draw_list().items()) {
            if (item.control != GuiControl::label) continue;
            if (seen++ == index) return std::string(gui.draw_list().text(item));
        }
        return "<none>";
    }
    // A missing button gives a rectangle of -1s, which equals no expected rectangle, so the
    // comparison fails without a null access.
    Rect button_rect(const std::string& caption) const {
        const GuiDrawItem* item = gui.draw_list().find(GuiControl::button, caption);
        return item ? item->rect : Rect{-1, -1, -1, -1};
    }
};

// In the order the panel draws them: the first six form the left column and the last three the
// right one. These are captions, not state names: "Wall Jumps" plays the state "WallJumps".
const char* const k_captions[] = {"Idle",  "Walk", "Run", "Jumps", "Wall Jumps", "Attacks", "Ledge Climbing Idle",
                                  "Ledge Climbing Movement", "Ledge Switching"};

// --------------------------------------------------------------------------------------------- layout

TEST_F(PanelFixture, LayoutOnAPortraitPhone)
{
    make_character();
    // The rows start at 1920 / 4 = 480 and are 1920 / 10 = 192 apart, so "Attacks", at k = 5, lies
    // at 480 + 960 = 1440.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(button_rect(k_captions[k]), (Rect{720, 480.0f + 192.0f * k, 100, 25})) << k_captions[k];
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(button_rect(k_captions[6 + k]), (Rect{864, 480.0f + 192.0f * k, 168, 25})) << k_captions[6 + k];
    // The step buttons lie on the same row grid, at row 7: 480 + 7 * 192 = 1824.
    EXPECT_EQ(button_rect("<"), (Rect{1080.0f / 2.65f, 1824, 100, 25}));
    EXPECT_EQ(button_rect(">"), (Rect{540, 1824, 100, 25}));

    const auto& items = gui.draw_list().items();
    // Nine group buttons, two step buttons and two labels, in that order, so the labels are items
    // 11 and 12.
    ASSERT_EQ(items.size(), 13u);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(gui.draw_list().text(items[static_cast<size_t>(i)]), k_captions[i]);
    EXPECT_EQ(items[11].rect, (Rect{10, 5, 100, 20}));
    EXPECT_EQ(items[11].font_size, 50);
    EXPECT_EQ(items[11].text_color, (platform::Color{1, 1, 1, 1}));
    EXPECT_EQ(items[12].rect, (Rect{10, 60, 100, 20}));
    EXPECT_EQ(items[12].font_size, 25);
    EXPECT_EQ(label(0), "Idle");
    EXPECT_EQ(label(1), "1 out of 2");
    // Items 0 to 10 are the buttons. The labels' sizes of 50 and 25 must not reach them.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(items[static_cast<size_t>(i)].font_size, 13) << i;
}

TEST_F(PanelFixture, RowsUseTruncatingDivisionsOnAnOddScreen)
{
    // H = 1003: H/4 = 250 and H/10 = 100 in integers (250.75 and 100.3 in floats).
    gui.set_screen(801, 1003);
    make_character();
    EXPECT_EQ(button_rect("Idle"), (Rect{534, 250, 100, 25}));
    // Row 5 is 250 + 5 * 100 = 750; with float divisions it would be 250.75 + 501.5 = 752.25.
    EXPECT_EQ(button_rect("Attacks"), (Rect{534, 750, 100, 25}));
    EXPECT_EQ(button_rect("Ledge Switching"), (Rect{801.0f / 1.25f, 450, 168, 25}));
    EXPECT_EQ(button_rect("<"), (Rect{801.0f / 2.65f, 950, 100, 25}));
    // Only the rows truncate. The columns keep their fractions, as 801 / 2 = 400.5 shows.
    EXPECT_EQ(button_rect(">"), (Rect{400.5f, 950, 100, 25}));
}

// ------------------------------------------------------------------------------------------- variants

TEST_F(PanelFixture, NextAndPreviousWrapAtBothEnds)
{
    make_character();
    tap(">");
    EXPECT_EQ(label(1), "2 out of 2");
    EXPECT_FLOAT_EQ(animator->get_float("animationNumber"), 2.0f);
    tap(">");  // 3 of 2 wraps to 1 in the same pass
    EXPECT_EQ(label(1), "1 out of 2");
    EXPECT_FLOAT_EQ(animator->get_float("animationNumber"), 1.0f);
    tap("<");  // 0 wraps to the last
    EXPECT_EQ(label(1), "2 out of 2");
    EXPECT_FLOAT_EQ(animator->get_float("animationNumber"), 2.0f);

    // The variant reaches the animator once, as a change, in the trace.
    int twos = 0;
    for (const auto& r : tw.trace.records())
        if (r["event"] == "animator_param" && r["parameter"] == "animationNumber" && r["value"] == 2.0) ++twos;
    // The three taps give 2, 1 and 2, so the value 2 is recorded twice. Each tap runs two frames,
    // and a record for every frame would push the count higher.
    EXPECT_EQ(twos, 2);
}

TEST_F(PanelFixture, GroupButtonPlaysItsStateAndResetsTheVariant)
{
    make_character();
    tap("Jumps");
    EXPECT_TRUE(animator->current_state(0).is_name("Jumps"));
    EXPECT_EQ(label(0), "Jumps");
    EXPECT_EQ(label(1), "1 out of 6");
    // Moves the variant away from 1, so that the next tap on the same group has something to
    // reset.
    tap(">");
    tap(">");
    EXPECT_EQ(label(1), "3 out of 6");
    tap("Jumps");  // the same group again
    EXPECT_EQ(label(1), "1 out of 6");
    EXPECT_FLOAT_EQ(animator->get_float("animationNumber"), 1.0f);
    tap("Wall Jumps");
    EXPECT_TRUE(animator->current_state(0).is_name("WallJumps"));
    EXPECT_EQ(label(0), "Wall Jumps");
    EXPECT_EQ(label(1), "1 out of 4");
}

TEST_F(PanelFixture, GroupButtonRestartsAStateThatIsPlaying)
{
    make_character();
    tap("Jumps");
    for (int i = 0; i < 20; ++i) frame({-1, -1});
    ASSERT_GT(animator->current_state(0).normalized_time, 0.2f);
    tap("Jumps");
    EXPECT_TRUE(animator->current_state(0).is_name("Jumps"));
    // Exactly 0, because the restart happens in the release frame and nothing advances the
    // animator between that and this read.
    EXPECT_FLOAT_EQ(animator->current_state(0).normalized_time, 0.0f);
}

TEST_F(PanelFixture, StepButtonsRestartTheCurrentClip)
{
    make_character();
    for (int i = 0; i < 30; ++i) frame({-1, -1});
    ASSERT_GT(animator->current_state(0).normalized_time, 0.2f);
    tap(">");
    // No group was tapped, so the animator is still in the state it started in, although the
    // panel's label reads "Idle". A step restarts whatever state is current.
    EXPECT_TRUE(animator->current_state(0).is_name("Movement"));
    EXPECT_FLOAT_EQ(animator->current_state(0).normalized_time, 0.0f);
}

// --------------------------------------------------------------------------------------------- replay

TEST_F(PanelFixture, EndedClipRestartsUnlessLayerZeroIsInATransition)
{
    make_character();
    struct Case {
        const char* name;
        bool transition;
        bool restarted;
    };
    for (const Case& c : {Case{"ended", false, true}, Case{"ended during a transition", true, false}}) {
        // A fade of zero length enters Idle at once at normalized time 1.5, which also clears what
        // the previous case left behind.
        animator->cross_fade("Idle", 0.0f, 0, 1.5f);  // past its end
        // The fade lasts half a second and only one frame follows, so it is still running at the
        // checks and Idle is still the current state.
        if (c.transition) animator->cross_fade("Walk", 0.5f, 0, 0.0f);
        frame({-1, -1});
        const float t = animator->current_state(0).normalized_time;
        EXPECT_TRUE(animator->current_state(0).is_name("Idle")) << c.name;
        if (c.restarted) {
            EXPECT_FLOAT_EQ(t, 0.0f) << c.name;
        } else {
            EXPECT_GT(t, 1.5f) << c.name;
            EXPECT_TRUE(animator->is_in_transition(0)) << c.name;
        }
    }
}

TEST_F(PanelFixture, EachVariantLoopsThroughReplay)
{
    make_character();
    tap("Run");  // variant 1 is 0.7 s long
    float highest = 0.0f;
    int restarts = 0;
    float last = 0.0f;
    for (int i = 0; i < 120; ++i) {
        frame({-1, -1});
        const float t = animator->current_state(0).normalized_time;
        highest = std::max(highest, t);
        // Time within a clip only grows, so a drop from one frame to the next marks a restart.
        if (t < last) ++restarts;
        last = t;
    }
    EXPECT_TRUE(animator->current_state(0).is_name("Run"));
    EXPECT_LE(highest, 1.0f);  // restarted in the pass of the frame it ended
    // 0.7 s is 42 frames, so the restarts come near frames 42 and 84, and a third, near 126, falls
    // after the loop.
    EXPECT_EQ(restarts, 2);    // 2 s of a 0.7 s clip
}

// ------------------------------------------------------------------------------------ without animator

TEST_F(PanelFixture, NothingIsDrawnWithoutAnAnimator)
{
    make_character(false);
    EXPECT_TRUE(gui.draw_list().items().empty());
    EXPECT_EQ(gui.skin().button.font_size, 0);  // the skin is not touched either
    // Once an animator is added, the panel appears.
    character.add<Animator>();
    // The new animator has no controller, and the panel still draws all of its 13 items.
    frame({-1, -1});
    EXPECT_EQ(gui.draw_list().items().size(), 13u);
}

// ------------------------------------------------------------------------------------ shared skin

TEST_F(PanelFixture, ButtonFontSizeLeaksIntoLaterButtonsThroughTheSharedSkin)
{
    // Created before the character so that its button is drawn ahead of the panel in each pass.
    platform::ObjectRef before = tw.world->create_object("Before");
    before.add<OtherPanel>();
    make_character();
    // In the first pass the earlier panel drew before the font size was set; it stays set from then on.
    EXPECT_EQ(gui.draw_list().find(GuiControl::button, "other")->font_size, Gui::k_default_font_size);
    tw.world->create_object("After").add<OtherPanel>();
    frame({-1, -1});
    // The draw list's find returns a single item, so both buttons named "other" are gathered by
    // walking the list. The earlier one now has size 13 too, left in the skin by the previous
    // frame.
    int others = 0;
    for (const GuiDrawItem& item : gui.draw_list().items()) {
        if (gui.draw_list().text(item) != "other") continue;
        ++others;
        EXPECT_EQ(item.font_size, 13);
    }
    EXPECT_EQ(others, 2);
    EXPECT_EQ(gui.default_skin().button.font_size, 13);
}

// ---------------------------------------------------------------------------------- in the engine

// The engine's own GUI, input and trace, with the panel loaded from a scene file and tapped as the
// headless runner taps: press in one frame, release in the next.
TEST(AnimationDebugScriptInEngine, TapsStepTheVariantAndPlayAGroup)
{
    // The directory and the type registry are declared before the engine, so they are destroyed
    // after it.
    testing_support::TempDir save;
    platform::TypeRegistry types;
    types.add<Animator>("Animator");
    types.add<AnimationDebugScript>("AnimationDebugScript");
    platform::EngineOptions options = testing_support::engine_options("preview", save.path());
    options.screen_width = 1080;
    options.screen_height = 1920;
    platform::Engine engine(types, options);
    engine.load_scene(0);
    Gui& gui = *engine.services().gui;
    // Without a press position the pointer stays where it was, so the release lands on the spot
    // that was pressed.
    auto frame = [&](std::optional<Vec2> press, bool release) {
        engine.begin_frame(1.0 / 60.0);
        if (press) {
            engine.services().input->set_pointer_position(*press);
            engine.services().input->set_pointer_down(true);
        }
        if (release) engine.services().input->set_pointer_down(false);
        engine.frame(1.0 / 60.0);
    };
    auto tap = [&](Vec2 at) {
        frame(at, false);
        frame(std::nullopt, true);
    };
    // The variant label is the last item drawn. The list must not be empty, so a frame has to run
    // before the first call.
    auto variant_label = [&] { return std::string(gui.draw_list().text(gui.draw_list().items().back())); };
    frame(std::nullopt, false);
    ASSERT_EQ(variant_label(), "1 out of 2");

    // A press on a control belongs to the GUI: the game does not see it, nor "Fire1".
    const platform::Input& input = *engine.services().input;
    frame(Vec2{541, 1825}, false);  // ">" lies at (540, 1824, 100, 25)
    EXPECT_FALSE(input.get_mouse_button(0));
    EXPECT_FALSE(input.get_button("Fire1"));
    frame(std::nullopt, true);
    EXPECT_FALSE(input.get_mouse_button_up(0));
    EXPECT_EQ(variant_label(), "2 out of 2");
    // A press where no control lies is the game's.
    frame(Vec2{20, 20}, false);
    // (20, 20) lies inside the group label's rectangle (10, 5, 100, 20), yet the game gets the
    // press: a label does not claim it as a button does.
    EXPECT_TRUE(input.get_button("Fire1"));
    frame(std::nullopt, true);
    // A reference to the live records, so later checks also see events that are traced after this
    // point.
    const auto& records = engine.services().trace->records();
    auto traced = [&](const char* event, const char* key, const nlohmann::ordered_json& value) {
        return std::any_of(records.begin(), records.end(),
                           [&](const auto& r) { return r["event"] == event && r.contains(key) && r[key] == value; });
    };
    EXPECT_TRUE(traced("animator_param", "value", 2.0));
    EXPECT_TRUE(traced("gui", "text", ">"));

    // "Jumps" is row 3 of the left column, whose top is 480 + 576 = 1056, so this point is 5
    // pixels inside the button.
    tap({725, 480 + 3 * 192 + 5});  // "Jumps"
    EXPECT_TRUE(traced("crossfade", "state", "Jumps"));
    EXPECT_EQ(variant_label(), "1 out of 6");
    auto animator = engine.world().find("Character").get<Animator>();
    EXPECT_TRUE(animator->current_state(0).is_name("Jumps"));
}

// ------------------------------------------------------------------------------------------ allocation

TEST_F(PanelFixture, RunningPanelAllocatesNothingPerFrameOrPass)
{
    make_character();
    tap("Ledge Climbing Movement");  // the longest caption, so the name's storage has seen it
    tap(">");
    for (int i = 0; i < 60; ++i) frame({-1, -1});  // past a replay
    // Stops the trace from storing records, whose growth would otherwise be counted as
    // allocations.
    tw.trace.set_keep(false);
    testing_support::AllocationCounter allocations;
    // These captions are short enough for the inline buffer of std::string in the common standard
    // libraries, so the helper adds no allocation of its own.
    tap(">");
    tap("Run");
    // Two seconds of the 0.7 s "Run" clip, so replays fall inside the measured stretch.
    for (int i = 0; i < 120; ++i) frame({-1, -1});
    // Read before the check, so that nothing the test framework allocates is included.
    const long allocated = allocations.count();
    EXPECT_EQ(allocated, 0);
}

}  // namespace
