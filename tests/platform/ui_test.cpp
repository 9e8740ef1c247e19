// The retained UI: layout in reference pixels, canvas scaling, hit tests, pointer routing to buttons,
// scripted clicks, the draw list, and the scene-file fields of its components.

#include "common/test_world.h"

#include "platform/assets.h"
#include "platform/error.h"
#include "platform/input.h"
#include "platform/services.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using platform::Button;
using platform::Canvas;
using platform::Image;
using platform::ObjectRef;
using platform::Rect;
using platform::Text;
using platform::UiRect;
using platform::Vec2;
using testing_support::TempDir;
using testing_support::TestWorld;

namespace {

// Shared by all targets, so it shows the order of calls across objects. UiWorld clears it on
// construction; a test that has run frames already must clear it again before comparing.
std::vector<std::string> g_log;

// A handler target that logs its calls and its per-frame callback.
class Target : public platform::Component {
public:
    int pings = 0;
    bool saw_release = false;
    void Ping() {
        ++pings;
        g_log.push_back("Ping");
    }
    void update() override {
        g_log.push_back("update");
        // Reads the release as game code would, during its own update, so it becomes true only if
        // the release is still visible after the UI has handled the pointer.
        if (world().services().input->get_mouse_button_up(0)) saw_release = true;
    }
    // Makes the method known under the name "Ping", which is how click handlers refer to it.
    static void describe(platform::TypeBuilder<Target>& t) { t.method("Ping", &Target::Ping); }
};

// Tests fill this by position: anchors, position, size, pivot. Left empty, it is a 100 x 100
// rectangle centred in its parent.
struct Layout {
    Vec2 anchor_min{0.5f, 0.5f};
    Vec2 anchor_max{0.5f, 0.5f};
    Vec2 position{0.0f, 0.0f};
    Vec2 size{100.0f, 100.0f};
    Vec2 pivot{0.5f, 0.5f};
};

// The size is added to the span between the anchors, so with anchors at opposite corners a size of
// zero fills the parent exactly.
const Layout k_full{{0, 0}, {1, 1}, {0, 0}, {0, 0}};

// These names are the "type" strings that the scene files further down use for their components.
void register_ui(platform::TypeRegistry& types) {
    types.add<Canvas>("Canvas");
    types.add<UiRect>("UiRect");
    types.add<Image>("Image");
    types.add<Text>("Text");
    types.add<Button>("Button");
    types.add<Target>("Target");
}

// A world with input and the retained UI wired as the engine wires them.
struct UiWorld {
    // Must be declared before ui, which is built from the world in it; members are destroyed in
    // reverse order, so the world also outlives the UI.
    TestWorld tw;
    platform::Input input;
    platform::Ui ui{*tw.world};
    platform::Ref<Target> target;

    UiWorld() {
        g_log.clear();
        register_ui(tw.types);
        tw.world->services().input = &input;
        tw.world->services().ui = &ui;
        tw.world->add_service(&ui);
        // Pointer handling runs inside the world's frame and before the components update. The
        // lambda holds this, so a UiWorld must stay where it was built.
        tw.world->before_frame = [this](platform::World&) { ui.handle_pointer(); };
        // One shared target for the buttons of the world; its ping count adds up the clicks of
        // them all.
        target = tw.world->create_object("Target").add<Target>();
    }

    platform::World& world() { return *tw.world; }

    ObjectRef canvas(const std::string& name = "Canvas", int sort_order = 0) {
        ObjectRef o = world().create_object(name);
        o.add<Canvas>()->sort_order = sort_order;
        return o;
    }
    // Without a graphic the object only takes part in layout; image adds the part that can be
    // drawn and hit.
    ObjectRef rect(const std::string& name, ObjectRef parent, const Layout& l) {
        ObjectRef o = world().create_object(name, parent);
        auto r = o.add<UiRect>();
        r->anchor_min = l.anchor_min;
        r->anchor_max = l.anchor_max;
        r->position = l.position;
        r->size = l.size;
        r->pivot = l.pivot;
        return o;
    }
    ObjectRef image(const std::string& name, ObjectRef parent, const Layout& l, bool raycast = true) {
        ObjectRef o = rect(name, parent, l);
        o.add<Image>()->raycast_target = raycast;
        return o;
    }
    ObjectRef button(const std::string& name, ObjectRef parent, const Layout& l) {
        ObjectRef o = image(name, parent, l);
        // The handler names its target object and a method as text, so the call is resolved
        // through the registered description of Target.
        o.add<Button>()->on_click.push_back({target->object(), "Ping"});
        return o;
    }

    void frame(const std::function<void()>& feed = {}) {
        // Input must begin its frame before the feed, so that pointer changes made by the feed
        // belong to the frame the world then runs.
        input.begin_frame(1.0f / 60.0f);
        if (feed) feed();
        world().frame(1.0 / 60.0);
    }
    void press(Vec2 p) {
        frame([&] {
            input.set_pointer_position(p);
            input.set_pointer_down(true);
        });
    }
    void drag(Vec2 p) {
        // Only the position changes; whether the pointer is down carries over from the frame
        // before.
        frame([&] { input.set_pointer_position(p); });
    }
    void release(Vec2 p) {
        frame([&] {
            input.set_pointer_position(p);
            input.set_pointer_down(false);
        });
    }
    void tap(Vec2 p) {
        frame([&] {
            input.set_pointer_position(p);
            // Down and up arrive within one frame, so the final state equals the one before it.
            // The click is found only if input keeps both changes and not just the last state.
            input.set_pointer_down(true);
            input.set_pointer_down(false);
        });
    }
};

// Compares to a thousandth of a pixel, since positions and sizes pass through float scaling.
void expect_rect(const Rect& got, const Rect& want) {
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.width, want.width, 1e-3f);
    EXPECT_NEAR(got.height, want.height, 1e-3f);
}

// -------------------------------------------------------------------------------------------- layout

TEST(UiRect, LayoutPlacesThePivotFromTheAnchorsAndGrowsBetweenThem) {
    struct Case {
        const char* label;
        Rect parent;
        Layout layout;
        Rect want;
    };
    const Rect screen{0, 0, 1080, 1920};
    // Y grows downwards. The inset case adds (-100, -200) to the 1080 x 1920 span, giving 980 x
    // 1720, and the centred pivot moves it in by 50 and 100. In the top-right case the pivot lands
    // at x 1080 - 30 = 1050, and as the pivot is the right edge the left one is 1050 - 200 = 850.
    // In the box the anchor is (300, 500), the position lifts it to (300, 450), and half the size
    // takes it to (200, 420).
    const Case cases[] = {
        {"centred", screen, {}, {490, 910, 100, 100}},
        {"full", screen, k_full, {0, 0, 1080, 1920}},
        {"full, inset", screen, {{0, 0}, {1, 1}, {0, 0}, {-100, -200}}, {50, 100, 980, 1720}},
        {"top bar", screen, {{0, 0}, {1, 0}, {0, 0}, {0, 150}, {0.5f, 0}}, {0, 0, 1080, 150}},
        {"top-right corner", screen, {{1, 0}, {1, 0}, {-30, 20}, {200, 110}, {1, 0}}, {850, 20, 200, 110}},
        {"bottom centre of a box", {100, 200, 400, 300}, {{0.5f, 1}, {0.5f, 1}, {0, -50}, {200, 60}}, {200, 420, 200, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        UiRect r;
        r.anchor_min = c.layout.anchor_min;
        r.anchor_max = c.layout.anchor_max;
        r.position = c.layout.position;
        r.size = c.layout.size;
        r.pivot = c.layout.pivot;
        expect_rect(r.layout(c.parent), c.want);
    }
}

TEST(Ui, CanvasFitsTheReferenceInsideTheScreenAndSpansIt) {
    struct Case {
        int width;
        int height;
        float scale;
        Rect canvas;      // reference pixels
        Rect menu_button;  // screen pixels of a 200 x 110 rectangle 30, 20 in from the top-right corner
    };
    // The scale is the smaller of width/1080 and height/1920, so the reference area always fits.
    // At 1920 x 1080 that is 1080/1920 = 0.5625, and the canvas widens to 1920/0.5625, about 3413
    // reference pixels, to span the screen. At 1080 x 2400 the scale stays 1 and the canvas grows
    // in height instead.
    const Case cases[] = {
        {1080, 1920, 1.0f, {0, 0, 1080, 1920}, {850, 20, 200, 110}},
        {540, 960, 0.5f, {0, 0, 1080, 1920}, {425, 10, 100, 55}},
        {1920, 1080, 0.5625f, {0, 0, 1920 / 0.5625f, 1920}, {1920 - 230 * 0.5625f, 20 * 0.5625f, 200 * 0.5625f, 110 * 0.5625f}},
        {1080, 2400, 1.0f, {0, 0, 1080, 2400}, {850, 20, 200, 110}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        UiWorld w;
        w.ui.set_screen(c.width, c.height);
        ObjectRef canvas = w.canvas();
        ObjectRef panel = w.rect("Panel", canvas, k_full);
        ObjectRef corner = w.rect("Corner", panel, {{1, 0}, {1, 0}, {-30, 20}, {200, 110}, {1, 0}});
        EXPECT_NEAR(w.ui.canvas_scale(*canvas.get<Canvas>()), c.scale, 1e-6f);
        expect_rect(w.ui.layout_rect(canvas), c.canvas);
        // A full panel must follow the widened or heightened canvas, not the 1080 x 1920
        // reference.
        expect_rect(w.ui.layout_rect(panel), c.canvas);
        expect_rect(w.ui.screen_rect(corner), c.menu_button);
    }
}

TEST(Ui, ObjectScaleGrowsTheRectangleAboutItsPivotAndWhatLiesInside) {
    UiWorld w;
    ObjectRef canvas = w.canvas();
    // 200 x 100 centred on the canvas, pivot at its centre; a label filling its lower half.
    ObjectRef button = w.image("Button", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}});
    ObjectRef label = w.rect("Label", button, {{0, 0.5f}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 0.5f}});
    expect_rect(w.ui.layout_rect(button), {440, 910, 200, 100});
    // Scaling keeps the centre at (540, 960): 200 x 100 becomes 300 x 200, so the corner moves
    // from (440, 910) to (390, 860). The label has no scale of its own but still fills the lower
    // half of the grown rectangle.
    button.set_local_scale({1.5f, 2.0f, 1.0f});
    expect_rect(w.ui.layout_rect(button), {390, 860, 300, 200});
    expect_rect(w.ui.layout_rect(label), {390, 960, 300, 100});
    // This point lies inside the scaled rectangle and outside the unscaled one, so the hit test
    // must use the scale as well.
    EXPECT_TRUE(w.ui.is_over(button, {395, 865}));
}

// ------------------------------------------------------------------------------------------ hit tests

TEST(Ui, HitTestFindsTheTopmostGraphicThatTakesThePointer) {
    UiWorld w;
    ObjectRef canvas = w.canvas();
    ObjectRef back = w.image("Back", canvas, k_full);
    ObjectRef middle = w.image("Middle", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 400}});
    // Middle covers 340 to 740 across and 760 to 1160 down. The label is a strip 100 high along
    // its top edge, so (540, 780) lies on both, and the child is the one on top.
    ObjectRef label = w.rect("Label", middle, {{0, 0}, {1, 0}, {0, 0}, {0, 100}, {0.5f, 0}});
    label.add<Text>()->raycast_target = true;
    // The last graphic in order covers everything, yet it does not take the pointer, so hits must
    // pass through to what lies beneath.
    w.image("Overlay", canvas, k_full, /*raycast=*/false);
    const Vec2 centre{540, 960};
    const Vec2 label_point{540, 780};
    const Vec2 corner{10, 10};

    EXPECT_EQ(w.ui.hit_test(centre), middle);
    EXPECT_EQ(w.ui.hit_test(label_point), label);
    EXPECT_EQ(w.ui.hit_test(corner), back);
    EXPECT_TRUE(w.ui.is_over(middle, label_point));
    EXPECT_FALSE(w.ui.is_over(middle, corner));

    // A hidden panel takes nothing, nor does anything under it.
    middle.set_active(false);
    EXPECT_EQ(w.ui.hit_test(centre), back);
    middle.set_active(true);

    // A canvas of a higher sort order lies over this one, even when made earlier; a lower one under it.
    ObjectRef low = w.canvas("Low", -1);
    w.image("LowBack", low, k_full);
    EXPECT_EQ(w.ui.hit_test(centre), middle);
    // Sort order 5 puts this canvas above the first one; hiding it must give the pointer back to
    // Middle.
    ObjectRef modal = w.canvas("Modal", 5);
    ObjectRef modal_back = w.image("ModalBack", modal, k_full);
    EXPECT_EQ(w.ui.hit_test(centre), modal_back);
    modal.set_active(false);
    EXPECT_EQ(w.ui.hit_test(centre), middle);

    // Off the screen, nothing.
    back.set_active(false);
    // LowBack is still active and spans the whole screen, so the empty result comes from the point
    // lying outside it.
    EXPECT_FALSE(w.ui.hit_test({-5, -5}));
}

// ------------------------------------------------------------------------------------------- buttons

TEST(Button, ClickNeedsAPressAndAReleaseOverTheButton) {
    struct Case {
        const char* label;
        std::vector<std::pair<char, Vec2>> steps;  // 'p' press, 'd' drag, 'r' release, 't' tap (one frame)
        int clicks;
    };
    // The button covers 390 to 690 across and 860 to 1060 down, so the first point is on it. The
    // second lands on the Back image.
    const Vec2 on{540, 960};
    const Vec2 off{100, 100};
    // The press decides which button may be clicked, and the pointer must be over that same button
    // at the release. Leaving it in between does no harm if the pointer comes back in time.
    const Case cases[] = {
        {"press and release over it", {{'p', on}, {'r', on}}, 1},
        {"held over several frames", {{'p', on}, {'d', on}, {'d', on}, {'r', on}}, 1},
        {"tap within one frame", {{'t', on}}, 1},
        {"dragged off before the release", {{'p', on}, {'d', off}, {'r', off}}, 0},
        {"dragged off and back", {{'p', on}, {'d', off}, {'d', on}, {'r', on}}, 1},
        {"pressed elsewhere, released over it", {{'p', off}, {'d', on}, {'r', on}}, 0},
        {"two taps", {{'t', on}, {'t', on}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        UiWorld w;
        ObjectRef canvas = w.canvas();
        w.image("Back", canvas, k_full);
        w.button("Button", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 200}});
        // Each step runs one whole frame, so the world updates between a press and its release
        // except in a tap.
        for (const auto& [kind, p] : c.steps) {
            if (kind == 'p') w.press(p);
            if (kind == 'd') w.drag(p);
            if (kind == 'r') w.release(p);
            if (kind == 't') w.tap(p);
        }
        EXPECT_EQ(w.target->pings, c.clicks);
    }
}

TEST(Button, HandlerRunsBeforeAnyPerFrameCallbackOfItsFrame) {
    UiWorld w;
    ObjectRef canvas = w.canvas();
    w.button("Button", canvas, {});
    // Runs one frame and then clears the log, so that what remains comes from the frame of the tap
    // alone.
    w.frame();
    g_log.clear();
    w.tap({540, 960});
    EXPECT_EQ(g_log, (std::vector<std::string>{"Ping", "update"}));
}

TEST(Button, PressedWhileHeldAndSwitchedOffButtonsTakeNothing) {
    UiWorld w;
    ObjectRef canvas = w.canvas();
    ObjectRef b = w.button("Button", canvas, {});
    // From here to the end only the first press and release may count, which is why the total
    // below is 1.
    auto button = b.get<Button>();
    w.press({540, 960});
    EXPECT_TRUE(button->pressed());
    EXPECT_TRUE(w.ui.pointer_claimed());
    w.release({540, 960});
    EXPECT_FALSE(button->pressed());
    EXPECT_FALSE(w.ui.pointer_claimed());

    // Two separate switches are tried in turn: the button's own interactable flag, then the
    // enabled state of the component. Each is put back before the next attempt.
    button->interactable = false;
    w.tap({540, 960});
    button->interactable = true;
    button->set_enabled(false);
    w.tap({540, 960});
    button->set_enabled(true);
    // Hidden in the middle of a press: the press ends without a click.
    w.press({540, 960});
    // The button is active again by the time of the release, so checking its state only then would
    // still click. Being hidden has to cancel the press itself.
    b.set_active(false);
    b.set_active(true);
    w.release({540, 960});
    EXPECT_EQ(w.target->pings, 1);
}

TEST(Button, HandlersRunInOrderOnEachTargetThatStillExists) {
    UiWorld w;
    ObjectRef canvas = w.canvas();
    auto other = w.world().create_object("Other").add<Target>();
    ObjectRef b = w.button("Button", canvas, {});
    // The list now holds the shared target, the other one, then the shared target again, so one
    // click pings the shared target twice.
    b.get<Button>()->on_click.push_back({other->object(), "Ping"});
    b.get<Button>()->on_click.push_back({w.target->object(), "Ping"});
    b.get<Button>()->click();
    EXPECT_EQ(w.target->pings, 2);
    EXPECT_EQ(other->pings, 1);
    // The handler for the destroyed object stays in the list. It must be skipped without stopping
    // the one after it, so the second click takes the shared target from 2 to 4.
    w.world().destroy_immediate(other->object());
    b.get<Button>()->click();
    EXPECT_EQ(w.target->pings, 4);
    const auto& records = w.tw.trace.records();
    // The trace gets one "button" record for a click, not one for each handler: two clicks, two
    // records.
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const auto& r) { return r["event"] == "button"; }), 2);
}

// -------------------------------------------------------------------------------------- scripted click

TEST(Ui, ClickPressesTheNamedButtonThroughThePointer) {
    UiWorld w;
    ObjectRef canvas = w.canvas();
    w.button("Button", canvas, {{1, 1}, {1, 1}, {-100, -100}, {200, 100}});
    // A graphic over the button would take a real pointer; a scripted click still reaches the button.
    w.image("Cover", canvas, k_full);
    bool ok = false;
    // The call is made in the feed, after input has begun its frame and before the world runs, so
    // the press and release are handled in this same frame.
    w.frame([&] { ok = w.ui.click("Button"); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(w.target->pings, 1);
    // The anchor is the bottom-right corner (1080, 1920). Moved by (-100, -100) with a centred
    // pivot, it gives (980, 1820), so the pointer is sent to the button's centre.
    EXPECT_EQ(w.input.mouse_position(), Vec2(980, 1820));
    EXPECT_TRUE(w.target->saw_release);  // the game saw the pointer go up in that frame
}

TEST(Ui, ClickRefusesWhatIsNoLiveButton) {
    UiWorld w;
    ObjectRef canvas = w.canvas();
    ObjectRef hidden = w.button("Hidden", canvas, {});
    hidden.set_active(false);
    ObjectRef off = w.button("Off", canvas, {});
    off.get<Button>()->interactable = false;
    w.image("Plain", canvas, {});
    // In turn: no such object, an inactive object, a button that is not interactable, and an image
    // without a Button.
    for (const char* name : {"Missing", "Hidden", "Off", "Plain"}) {
        SCOPED_TRACE(name);
        // Starts as true so that the check fails if click never runs or never gives an answer.
        bool ok = true;
        w.frame([&] { ok = w.ui.click(name); });
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(w.target->pings, 0);
}

TEST(Ui, FirstFrameAfterASceneLoadPressesNothing) {
    UiWorld w;
    ObjectRef canvas = w.canvas();
    w.button("Button", canvas, {});
    // Stands in for a scene change by calling the UI's hook directly; the next frame must then
    // refuse to press.
    w.ui.on_scene_unload(w.world());
    bool ok = true;
    w.frame([&] { ok = w.ui.click("Button"); });
    EXPECT_FALSE(ok);
    w.tap({540, 960});
    // The one ping is from the tap a frame later. The refused click must not be kept and delivered
    // afterwards.
    EXPECT_EQ(w.target->pings, 1);
}

// ----------------------------------------------------------------------------------------- draw list

TEST(Ui, DrawListCarriesAnImagesOwnTurn) {
    UiWorld w;
    ObjectRef canvas = w.canvas();
    ObjectRef arrow = w.image("Arrow", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100}});
    std::vector<platform::UiDrawItem> items;
    for (float angle : {0.0f, 90.0f, 180.0f, 270.0f}) {
        arrow.set_local_euler_angles({0, 0, angle});
        w.ui.build_draw_list(items);
        ASSERT_EQ(items.size(), 1u);
        // The rotation is in degrees, with the sign and size of the object's local z angle.
        EXPECT_NEAR(items[0].rotation, angle, 1e-3f);
        items.clear();
    }
}

TEST(Ui, DrawListFollowsSceneOrderInScreenPixels) {
    UiWorld w;
    w.ui.set_screen(540, 960);
    ObjectRef canvas = w.canvas();
    ObjectRef back = w.image("Back", canvas, k_full);
    ObjectRef box = w.image("Box", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200}});
    ObjectRef label = w.rect("Label", box, k_full);
    auto text = label.add<Text>();
    text->text = "Level 3";
    text->font_size = 80;
    // An inactive image adds no item, so the list holds four entries and not five.
    w.image("Hidden", canvas, k_full).set_active(false);
    // Turning off the raycast flag affects only the pointer; the image must still be drawn, and
    // last.
    ObjectRef overlay = w.image("Overlay", canvas, k_full, false);
    overlay.get<Image>()->color = {1, 1, 1, 0.25f};

    std::vector<platform::UiDrawItem> items;
    w.ui.build_draw_list(items);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].object, back);
    EXPECT_EQ(items[1].object, box);
    // A child follows its parent directly and comes before the parent's later siblings, so the
    // label is drawn over the box and under the overlay.
    EXPECT_EQ(items[2].object, label);
    EXPECT_EQ(items[2].kind, platform::UiDrawItem::Kind::text);
    EXPECT_EQ(items[2].text, "Level 3");
    // The screen is half the reference size, so font size 80 becomes 40. The 400 x 200 box becomes
    // 200 x 100 around the screen centre (270, 480), which puts its corner at (170, 430).
    EXPECT_FLOAT_EQ(items[2].font_size, 40.0f);
    expect_rect(items[2].rect, {170, 430, 200, 100});
    EXPECT_EQ(items[3].object, overlay);
    EXPECT_EQ(items[3].color.a, 0.25f);
    expect_rect(items[3].rect, {0, 0, 540, 960});
}

// ------------------------------------------------------------------------------------- scene files

// A scratch assets folder with one scene file.
struct SceneFolder {
    TempDir dir;
    TestWorld tw;
    SceneFolder() { register_ui(tw.types); }
    void write(const std::string& rel, const std::string& text) {
        std::filesystem::create_directories((dir.path() / rel).parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the loader opens it.
        std::ofstream(dir.path() / rel, std::ios::binary) << text;
    }
    // Gives the message of the BadInput, or an empty string when the scene loads; the objects then
    // stay in tw.world for the test to look at. Each call overwrites the same scene file.
    std::string load_error(const std::string& scene) {
        write("scenes/a.json", scene);
        // The assets are destroyed on return, while the tests read components and sprites
        // afterwards, so what a scene has loaded must not depend on this object staying alive.
        platform::Assets assets(dir.path(), tw.types);
        platform::register_ui_asset_kinds(assets);
        try {
            assets.load_scene_file(*tw.world, "scenes/a.json");
        } catch (const platform::BadInput& e) {
            return e.what();
        }
        return "";
    }
};

// The extra text goes straight after the Image's type value, so it has to begin with a comma to
// keep the JSON valid. The button is component 1 of child 0 of object 1, which is the path the
// error messages spell out.
std::string scene_with_button(const std::string& handler, const std::string& extra = "") {
    return R"({"objects": [ {"name": "Target", "components": [{"type": "Target"}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
          {"name": "B", "components": [{"type": "Image")" + extra + R"(}, {"type": "Button", "on_click": [)" +
           handler + "]}]}]}]}";
}

TEST(UiSceneFiles, ButtonHandlersAreCheckedWhenTheSceneLoads) {
    struct Case {
        const char* label;
        std::string handler;
        std::string error;  // a part of the message; empty when it loads
    };
    // A bad handler must be refused at load time and not at the first click. One case spells out
    // the file and the full JSON path to the faulty key; the others match just the part of the
    // message that tells them apart.
    const Case cases[] = {
        {"bound", R"({"target": "Target", "method": "Ping"})", ""},
        {"no such method", R"({"target": "Target", "method": "B_Nope"})",
         R"(scenes/a.json: /objects/1/children/0/components/1/on_click/0/method: no component of object "Target" declares a method "B_Nope")"},
        {"no such object", R"({"target": "Nobody", "method": "Ping"})", R"(/on_click/0/target: no object "Nobody")"},
        {"no method given", R"({"target": "Target"})", "expected a handler"},
        {"extra key", R"({"target": "Target", "method": "Ping", "args": 1})", R"(unknown key "args" of a handler)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder and world for each case, so that objects from an earlier load cannot
        // satisfy a lookup by name.
        SceneFolder f;
        const std::string error = f.load_error(scene_with_button(c.handler));
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

TEST(UiSceneFiles, LoadedButtonCallsItsHandler) {
    SceneFolder f;
    ASSERT_EQ(f.load_error(scene_with_button(R"({"target": "Target", "method": "Ping"})")), "");
    ObjectRef b = f.tw.world->find("B");
    // Calls the button directly, with no Ui or pointer in this world; it shows that the names in
    // the file were bound to the loaded object.
    b.get<Button>()->click();
    EXPECT_EQ(f.tw.world->find("Target").get<Target>()->pings, 1);
}

TEST(UiSceneFiles, AlignmentsAndSpritesAreReadByName) {
    SceneFolder f;
    // A PNG header of a 64 x 32 image is all the loader reads.
    const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                 0,    0,   0,   64,  0,    0,    0,    32};
    // The length is passed explicitly because the data contains zero bytes, at which a plain C
    // string would end.
    f.write("sprites/icon.png", std::string(reinterpret_cast<const char*>(png), sizeof(png)));
    f.write("sprites/fake.png", "not an image at all, but long enough");
    const std::string ok = R"({"objects": [{"name": "C", "components": [{"type": "Canvas"},
        {"type": "Text", "text": "Hi", "alignment": "upper_right"}, {"type": "Image", "sprite": "sprites/icon.png"}]}]})";
    ASSERT_EQ(f.load_error(ok), "");
    ObjectRef c = f.tw.world->find("C");
    EXPECT_EQ(c.get<Text>()->alignment, platform::TextAlign::upper_right);
    ASSERT_TRUE(c.get<Image>()->sprite);
    EXPECT_EQ(c.get<Image>()->sprite->width, 64);
    EXPECT_EQ(c.get<Image>()->sprite->height, 32);

    // A second world keeps the failing loads apart from the objects that the good scene created.
    SceneFolder g;
    g.write("sprites/fake.png", "not an image at all, but long enough");
    // Alignments must match a known name exactly; the error gives the path of the field within the
    // scene.
    EXPECT_NE(g.load_error(R"({"objects": [{"name": "C", "components": [{"type": "Text", "alignment": "centre"}]}]})")
                  .find("/objects/0/components/0/alignment: expected an alignment"),
              std::string::npos);
    // The file exists and can be read, so the refusal has to come from its content, and the
    // message names the sprite file.
    EXPECT_NE(g.load_error(R"({"objects": [{"name": "C", "components": [{"type": "Image", "sprite": "sprites/fake.png"}]}]})")
                  .find("sprites/fake.png: not a PNG image"),
              std::string::npos);
}

}  // namespace
