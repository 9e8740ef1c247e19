// The immediate-mode GUI: passes from pointer input, controls, rich text, state in force, skins, claim.

#include "common/test_world.h"
#include "platform/engine.h"
#include "platform/gui.h"
#include "platform/input.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

using platform::Color;
using platform::Gui;
using platform::GuiControl;
using platform::GuiEventType;
using platform::Rect;
using platform::Vec2;
using testing_support::TestWorld;

namespace {

// Draws whatever its callback draws, on every pass.
class Panel : public platform::Component {
public:
    // Runs once per pass, so several times in a frame with pointer events; callbacks that count or
    // change values must allow for that.
    std::function<void(Gui&)> draw;
    void on_gui() override {
        // A panel without a callback draws nothing; calling an empty std::function would throw.
        if (draw) draw(*world().services().gui);
    }
};

// A world with input and the GUI; each frame feeds the pointer first, as the runners do.
struct GuiFixture : ::testing::Test {
    TestWorld tw;
    platform::Input input;
    Gui gui;
    platform::Ref<Panel> panel;
    std::vector<GuiEventType> true_in;  // the passes in which the control under test reported true

    void SetUp() override {
        tw.types.add<Panel>("Panel");
        tw.world->services().input = &input;
        tw.world->services().gui = &gui;
        tw.world->add_service(&gui);
        panel = tw.world->create_object("Panel").add<Panel>();
    }
    // One frame with the pointer at `at`; `down` and `up` press and release it in this frame.
    void frame(Vec2 at, bool down = false, bool up = false) {
        // The order matters: the position is set first so that press and release happen at the
        // given point, and down comes before up so that a frame with both is a press followed by a
        // release.
        input.begin_frame(1.0f / 60.0f);
        input.set_pointer_position(at);
        if (down) input.set_pointer_down(true);
        if (up) input.set_pointer_down(false);
        tw.world->frame(1.0 / 60.0);
    }
    void press(Vec2 at) { frame(at, true); }
    void release(Vec2 at) { frame(at, false, true); }
    // Counts how often the control reported true in passes of one type.
    int count(GuiEventType t) const { return static_cast<int>(std::count(true_in.begin(), true_in.end(), t)); }
};

// Covers x 100 to 180 and y 200 to 240; the two points below lie inside and outside it.
const Rect k_rect{100, 200, 80, 40};
const Vec2 k_inside{120, 210};
const Vec2 k_outside{10, 10};

// ------------------------------------------------------------------------------------------ button

TEST_F(GuiFixture, ButtonClickNeedsPressAndReleaseInside)
{
    struct Case {
        const char* name;
        Vec2 press_at;
        Vec2 release_at;
        bool clicked;
    };
    // The first case releases at another point than it pressed, both inside. In the last, 100 + 80
    // = 180 is the right edge itself, which no longer belongs to the button.
    const Case cases[] = {
        {"inside, inside", k_inside, {170, 230}, true},
        {"outside, inside", k_outside, k_inside, false},
        {"inside, outside", k_inside, k_outside, false},
        {"right edge is outside", {180, 210}, {180, 210}, false},
    };
    panel->draw = [this](Gui& g) {
        // Keeps the type of the pass and not just a count, so the test can tell a click reported
        // on release from one reported on a repaint.
        if (g.button(k_rect, "Go")) true_in.push_back(g.current_event().type);
    };
    frame(k_outside);  // a repaint first, as in a running game
    for (const Case& c : cases) {
        true_in.clear();
        press(c.press_at);
        // A frame with the button held and, below, one after the release make sure that neither
        // reports a click.
        frame(c.press_at);
        release(c.release_at);
        frame(c.release_at);
        EXPECT_EQ(count(GuiEventType::pointer_up), c.clicked ? 1 : 0) << c.name;
        // Together with the line above: the one report came in the pointer_up pass, and no other
        // pass reported anything.
        EXPECT_EQ(static_cast<int>(true_in.size()), c.clicked ? 1 : 0) << c.name;
    }
}

TEST_F(GuiFixture, PressAndReleaseInOneFrameIsAClick)
{
    int clicks = 0;
    panel->draw = [&](Gui& g) { clicks += g.button(k_rect, "Go") ? 1 : 0; };
    // Both events must get their own pass within the frame; looking only at the pointer's state at
    // the end of the frame would lose the click.
    frame(k_inside, true, true);
    EXPECT_EQ(clicks, 1);
    // The click is reported once and does not linger into the next frame.
    frame(k_inside);
    EXPECT_EQ(clicks, 1);
}

TEST_F(GuiFixture, DraggingOutAndBackBeforeReleaseStillClicks)
{
    int clicks = 0;
    panel->draw = [&](Gui& g) { clicks += g.button(k_rect, "Go") ? 1 : 0; };
    press(k_inside);
    // Leaving the button does not end the hold it got from the press; what counts is where the
    // pointer is on release.
    frame(k_outside);
    frame(k_inside);
    release(k_inside);
    EXPECT_EQ(clicks, 1);
}

TEST_F(GuiFixture, OnlyTheFirstOfOverlappingControlsTakesThePress)
{
    int first = 0;
    int second = 0;
    // Both buttons fill the same rectangle. The one drawn first takes the press, and the release
    // then belongs to it alone.
    panel->draw = [&](Gui& g) {
        first += g.button(k_rect, "A") ? 1 : 0;
        second += g.button(k_rect, "B") ? 1 : 0;
    };
    press(k_inside);
    release(k_inside);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST_F(GuiFixture, ButtonPressIsTraced)
{
    panel->draw = [](Gui& g) { g.button(k_rect, "Go"); };
    press(k_inside);
    release(k_inside);
    int traced = 0;
    for (const auto& r : tw.trace.records()) {
        if (r["event"] != "gui") continue;
        ++traced;
        EXPECT_EQ(r["control"], "button");
        EXPECT_EQ(r["text"], "Go");
        EXPECT_EQ(r["rect"], nlohmann::ordered_json::parse("[100.0, 200.0, 80.0, 40.0]"));
    }
    // The button is drawn in several passes over the two frames, but only the completed click
    // leaves a record.
    EXPECT_EQ(traced, 1);
}

// ----------------------------------------------------------------------------------- repeat button

TEST_F(GuiFixture, RepeatButtonReportsEveryPassWhileHeldInside)
{
    panel->draw = [this](Gui& g) {
        if (g.repeat_button(k_rect, ">")) true_in.push_back(g.current_event().type);
    };
    const int n = 5;
    press(k_inside);                         // the press pass and the repaint
    // The press frame and these four make n = 5 frames, each with one repaint. The pointer does
    // not move, so there are no drag passes.
    for (int i = 1; i < n; ++i) frame(k_inside);  // one repaint a frame
    EXPECT_EQ(count(GuiEventType::pointer_down), 1);
    EXPECT_EQ(count(GuiEventType::repaint), n);
    frame(k_outside);                        // dragged out: not held inside
    frame({150, 220});                       // back in
    // Both moves are drags, but only the one that ends inside reports true, and its repaint raises
    // the count to n + 1 = 6.
    EXPECT_EQ(count(GuiEventType::pointer_drag), 1);
    EXPECT_EQ(count(GuiEventType::repaint), n + 1);
    true_in.clear();
    // Unlike a button, this control reports nothing on release, neither in the release pass nor in
    // the repaint of the same frame.
    release(k_inside);
    frame(k_inside);
    EXPECT_TRUE(true_in.empty());
}

// ------------------------------------------------------------------------------------------- toggle

TEST_F(GuiFixture, ToggleFlipsOnEachClickAndShowsItsValue)
{
    bool value = false;
    // The toggle keeps no value itself: it returns the new one, and the caller must store it and
    // pass it in again on the next pass.
    panel->draw = [&](Gui& g) { value = g.toggle(k_rect, value, " Use it"); };
    frame(k_inside);
    EXPECT_FALSE(value);
    press(k_inside);
    EXPECT_FALSE(value);  // not on the press
    release(k_inside);
    EXPECT_TRUE(value);
    ASSERT_NE(gui.draw_list().find(GuiControl::toggle, " Use it"), nullptr);
    // The repaint follows the release pass in the same frame, so the draw list already shows the
    // flipped value.
    EXPECT_TRUE(gui.draw_list().find(GuiControl::toggle, " Use it")->active);
    press(k_inside);
    // A press inside with a release outside is no click, so the value stays as it was.
    release(k_outside);
    EXPECT_TRUE(value);
    press(k_inside);
    release(k_inside);
    EXPECT_FALSE(value);
}

// ------------------------------------------------------------------------------------------- slider

TEST_F(GuiFixture, SliderFollowsTheDragAndClampsToItsEnds)
{
    float value = 0.01f;
    const Rect r{100, 100, 100, 30};
    panel->draw = [&](Gui& g) { value = g.horizontal_slider(r, value, 0.0f, 0.03f); };
    frame({0, 0});
    EXPECT_FLOAT_EQ(value, 0.01f);
    press({125, 110});
    // The slider spans x 100 to 200, and a press moves it straight to the pointer: (125 - 100) /
    // 100 * 0.03 = 0.0075.
    EXPECT_NEAR(value, 0.0075f, 1e-6f);
    // Y 140 is below the slider's lower edge at 130. The press holds it, so only x counts from
    // here on: 75 / 100 * 0.03 = 0.0225.
    frame({175, 140});  // dragging below the slider still moves it
    EXPECT_NEAR(value, 0.0225f, 1e-6f);
    frame({400, 110});
    EXPECT_FLOAT_EQ(value, 0.03f);
    // The release frame still moves the slider; x 50 is left of its start, so the value is clamped
    // to the minimum.
    release({50, 110});
    EXPECT_FLOAT_EQ(value, 0.0f);
    frame({150, 110});  // no longer held
    EXPECT_FLOAT_EQ(value, 0.0f);
    const auto* item = &gui.draw_list().items()[0];
    EXPECT_EQ(item->control, GuiControl::horizontal_slider);
    EXPECT_FLOAT_EQ(item->max, 0.03f);
}

TEST_F(GuiFixture, PressOutsideASliderLeavesIt)
{
    float value = 0.5f;
    panel->draw = [&](Gui& g) { value = g.horizontal_slider(Rect{100, 100, 100, 30}, value, 0.0f, 1.0f); };
    press({50, 110});
    frame({150, 110});
    release({150, 110});
    EXPECT_FLOAT_EQ(value, 0.5f);
}

// ---------------------------------------------------------------------------------------- rich text

struct RunCase {
    const char* text;
    // The text of each run in order, without the tags that were understood; a space between two
    // tagged parts is a run of its own.
    std::vector<std::string> runs;
};

TEST_F(GuiFixture, RichTextIsParsedIntoRuns)
{
    // Tags that are not understood stay in the text as written. In the last case the open tag has
    // no text after it, so it adds no run.
    const std::vector<RunCase> cases = {
        {"<color=white>Color:</color> <b>Red2</b>", {"Color:", " ", "Red2"}},
        {"plain", {"plain"}},
        {"<size=30>big</size> small", {"big", " small"}},
        {"<i>a<b>b</b></i>c", {"a", "b", "c"}},
        {"<u>x</u>", {"<u>x</u>"}},              // unknown tags stay text
        {"a</b>c", {"a</b>c"}},                  // a closing tag without its opening one
        {"<color=nosuch>x</color>", {"<color=nosuch>x</color>"}},
        {"<color=#FF800080>half</color>", {"half"}},
        {"5 < 6 <b>", {"5 < 6 "}},
    };
    // Declared outside the loop because the callback captures it by reference and draws the case
    // it currently points to.
    size_t i = 0;
    panel->draw = [&](Gui& g) { g.label(Rect{0, 0, 100, 20}, cases[i].text); };
    for (i = 0; i < cases.size(); ++i) {
        frame(k_outside);
        const auto& list = gui.draw_list();
        ASSERT_EQ(list.items().size(), 1u);
        std::vector<std::string> got;
        // The texts are copied into strings of the test's own, so the comparison does not depend
        // on the draw list's storage.
        for (const auto& run : list.runs(list.items()[0])) got.emplace_back(list.text(run));
        EXPECT_EQ(got, cases[i].runs) << cases[i].text;
    }
}

TEST_F(GuiFixture, RunsCarryColourBoldItalicAndSize)
{
    platform::GuiStyle style;
    style.font_size = 25;
    style.text_color = Color{0, 1, 0, 1};
    panel->draw = [&](Gui& g) {
        // The content colour multiplies every text colour, so its alpha of 0.5 shows up in the
        // runs below.
        g.set_content_color(Color{1, 1, 1, 0.5f});
        g.label(Rect{10, 60, 100, 20}, "<color=white>Color:</color> <b><i><size=40>Red2</size></i></b> <color=#FF8000>o</color>",
                style);
    };
    frame(k_outside);
    const auto& list = gui.draw_list();
    const auto runs = list.runs(list.items()[0]);
    // The five runs are "Color:", a space, "Red2", a space and "o".
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].color, (Color{1, 1, 1, 0.5f}));  // tag colour, tinted by the content colour
    EXPECT_EQ(runs[0].font_size, 25);
    // Text outside a colour tag takes the style's green, and the tint multiplies its alpha: 1 *
    // 0.5 = 0.5.
    EXPECT_EQ(runs[1].color, (Color{0, 1, 0, 0.5f}));  // the style's colour
    EXPECT_TRUE(runs[2].bold);
    EXPECT_TRUE(runs[2].italic);
    EXPECT_EQ(runs[2].font_size, 40);
    EXPECT_FALSE(runs[3].bold);
    // The green part of the tag is hex 80, which is 128 of 255.
    EXPECT_NEAR(runs[4].color.g, 128.0f / 255.0f, 1e-6f);
    EXPECT_EQ(list.plain_text(list.items()[0]), "Color: Red2 o");
}

TEST(RichText, StripKeepsOnlyTheText)
{
    EXPECT_EQ(platform::strip_rich_text("<color=red>Body</color>: <b>Red2</b>"), "Body: Red2");
    // An unknown tag is kept, by the same rule as for labels.
    EXPECT_EQ(platform::strip_rich_text("a <x> b"), "a <x> b");
}

// ---------------------------------------------------------------------------------- state in force

TEST_F(GuiFixture, ColoursAndSkinChangesStayInForceAcrossComponentsAndPasses)
{
    platform::Ref<Panel> second = tw.world->create_object("Second").add<Panel>();
    // Holds 0 in the first frame and 1 in the second, so the state is set only in the first.
    int pass = 0;
    panel->draw = [&](Gui& g) {
        if (pass == 0) {
            g.set_background_color(Color{0.5f, 0.5f, 0.5f, 1});
            g.set_content_color(Color{0, 0, 0, 1});
            g.skin().button.font_size = 20;
        }
        g.button(Rect{0, 0, 10, 10}, "first");
    };
    // Sets no state itself, so what it shows was left by the other panel.
    second->draw = [&](Gui& g) { g.button(Rect{0, 20, 10, 10}, "second"); };
    frame(k_outside);
    pass = 1;
    frame(k_outside);
    // The list is that of the second frame, in which nothing was set, so the values must have
    // outlived the first frame.
    for (const char* name : {"first", "second"}) {
        const auto* item = gui.draw_list().find(GuiControl::button, name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(item->background, (Color{0.5f, 0.5f, 0.5f, 1})) << name;
        EXPECT_EQ(item->content, (Color{0, 0, 0, 1})) << name;
        EXPECT_EQ(item->font_size, 20) << name;
    }
}

TEST_F(GuiFixture, DefaultStateAtTheStart)
{
    panel->draw = [](Gui& g) {
        g.button(Rect{0, 0, 10, 10}, "b");
        g.label(Rect{0, 0, 10, 10}, "l");
    };
    frame(k_outside);
    const auto& items = gui.draw_list().items();
    ASSERT_EQ(items.size(), 2u);
    // White leaves colours unchanged when it multiplies them, so the default tint has no effect.
    EXPECT_EQ(items[0].background, (Color{1, 1, 1, 1}));
    EXPECT_EQ(items[0].content, (Color{1, 1, 1, 1}));
    // The default skin's button size is 0, as the skin test below checks, so 0 in a style stands
    // for the GUI's default size.
    EXPECT_EQ(items[0].font_size, Gui::k_default_font_size);
    EXPECT_EQ(items[1].control, GuiControl::label);
}

// -------------------------------------------------------------------------------------------- skins

TEST(GuiSkin, SkinFilesLoadAndAreSharedByEveryUser)
{
    testing_support::TempDir dir;
    // An ofstream does not create folders, so the folder must exist before the files are written.
    std::filesystem::create_directories(dir.path() / "skins");
    std::ofstream(dir.path() / "skins/custom.json")
        << R"({"button": {"font_size": 13, "text_color": [0, 0, 0]}, "label": {"rich_text": false}})";
    // Two mistakes in one file: a wrong type and an unknown section. Both must be reported, so
    // loading may not stop at the first.
    std::ofstream(dir.path() / "skins/bad.json") << R"({"button": {"font_size": "big"}, "slider": {}})";
    platform::TypeRegistry types;
    platform::Assets assets(dir.path(), types);
    // The asset store must know how to read a skin before the first load asks for one.
    platform::register_gui_asset_kinds(assets);

    auto skin = assets.load<platform::GuiSkin>("skins/custom.json");
    EXPECT_EQ(skin->button.font_size, 13);
    // The file gives three numbers; the missing alpha becomes 1.
    EXPECT_EQ(skin->button.text_color, (Color{0, 0, 0, 1}));
    EXPECT_FALSE(skin->label.rich_text);
    // A section that is absent from the file keeps its default of 0.
    EXPECT_EQ(skin->toggle.font_size, 0);

    Gui gui;
    gui.set_skin(skin);
    // This changes the loaded skin object itself and not a copy held by the GUI.
    gui.skin().button.font_size = 30;
    gui.set_skin(nullptr);
    EXPECT_EQ(gui.skin().button.font_size, 0);  // the default skin
    gui.set_skin(assets.load<platform::GuiSkin>("skins/custom.json"));
    // The file still says 13; getting 30 shows that the second load returned the object changed
    // above instead of reading the file again.
    EXPECT_EQ(gui.skin().button.font_size, 30);  // the same shared skin

    platform::LoadErrors errors;
    // With an error list the load returns null and collects the messages, each with the file's
    // name and the path of the value inside it.
    EXPECT_EQ(assets.load<platform::GuiSkin>("skins/bad.json", errors), nullptr);
    EXPECT_NE(errors.joined().find("skins/bad.json: /button/font_size: expected a whole number"), std::string::npos)
        << errors.joined();
    EXPECT_NE(errors.joined().find("skins/bad.json: /slider: unknown key \"slider\""), std::string::npos)
        << errors.joined();
}

// -------------------------------------------------------------------------------------------- claim

TEST_F(GuiFixture, ClaimsAPressOverAControlUntilItsRelease)
{
    panel->draw = [](Gui& g) {
        g.button(k_rect, "Go");
        g.label(Rect{0, 0, 50, 50}, "just text");
    };
    // Draws the controls once, so the GUI knows where they are before the first question about a
    // claim.
    frame(k_outside);
    EXPECT_FALSE(gui.claims_pointer());

    // What the retained UI sees at frame step 1, before the GUI passes of that frame.
    input.begin_frame(1.0f / 60.0f);
    input.set_pointer_position(k_inside);
    input.set_pointer_down(true);
    // No pass has run since the press, so the answer has to come from the rectangles of the frame
    // before.
    EXPECT_TRUE(gui.claims_pointer());
    // The world is stepped directly because the input was already fed above; the fixture's helper
    // would begin a second input frame.
    tw.world->frame(1.0 / 60.0);
    frame(k_outside);  // held, dragged away
    // The claim belongs to the press and not to the position, so it lasts while the pointer is
    // held outside.
    EXPECT_TRUE(gui.claims_pointer());
    release(k_outside);
    EXPECT_FALSE(gui.claims_pointer());

    input.begin_frame(1.0f / 60.0f);
    input.set_pointer_position({10, 10});  // over the label only
    input.set_pointer_down(true);
    // A label takes no input, so a press on it stays free for others.
    EXPECT_FALSE(gui.claims_pointer());
    EXPECT_TRUE(gui.over_control({150, 220}));
    EXPECT_FALSE(gui.over_control({10, 10}));
}

TEST_F(GuiFixture, ControlsOutsideAPassDoNothing)
{
    // Without a pass there is no event to answer: the button reports no click, the toggle and
    // slider return the value passed in, and nothing is added to the draw list.
    EXPECT_FALSE(gui.button(k_rect, "x"));
    EXPECT_TRUE(gui.toggle(k_rect, true, "x"));
    EXPECT_FLOAT_EQ(gui.horizontal_slider(k_rect, 0.25f, 0, 1), 0.25f);
    EXPECT_TRUE(gui.draw_list().items().empty());
}

TEST(GuiEngine, EngineRunsTheGuiAndPassesTheScreenSize)
{
    testing_support::TempDir save;
    platform::TypeRegistry types;
    types.add<Panel>("Panel");
    platform::EngineOptions options = testing_support::engine_options("core", save.path());
    options.screen_width = 800;
    options.screen_height = 480;
    platform::Engine engine(types, options);
    Gui* gui = engine.services().gui;
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(gui->screen_width(), 800);
    EXPECT_EQ(gui->screen_height(), 480);
    // A later change of size must reach the GUI as well, not only the size in the options.
    engine.set_screen(1080, 1920);
    EXPECT_EQ(gui->screen_width(), 1080);
    EXPECT_EQ(gui->screen_height(), 1920);

    int passes = 0;
    auto p = engine.world().create_object("P").add<Panel>();
    p->draw = [&](Gui& g) {
        ++passes;
        g.label(Rect{0, 0, 10, 10}, "x");
    };
    engine.begin_frame(1.0 / 60.0);
    engine.frame(1.0 / 60.0);
    // There is no pointer input, so the frame has just the repaint pass and the callback runs
    // once.
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(gui->draw_list().items().size(), 1u);
}

}  // namespace
