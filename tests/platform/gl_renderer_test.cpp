// The OpenGL backend draws what the world holds: lit meshes and outlines from the main camera, the
// enabled flag, debug lines, retained-UI images and texts, GUI controls, and the read-back of the frame.

#include "common/test_world.h"
#include "common/virtual_display.h"
#include "platform/gl_renderer.h"
#include "platform/gui.h"
#include "platform/image.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/services.h"
#include "platform/ui.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <fstream>

using platform::Color;
using platform::ObjectRef;
using platform::RgbaImage;
using platform::Vec2;
using platform::Vec3;

namespace {

// The pixel positions in the tests are worked out for this size; the centre of the picture is
// (100, 100).
constexpr int k_size = 200;

// Draws one button when the GUI asks.
class OneButton : public platform::Component {
public:
    void on_gui() override {
        platform::Gui& gui = *world().services().gui;
        // Red here tints the button's box, which the test tells apart from the blue background.
        gui.set_background_color(Color{1, 0, 0, 1});
        // The button covers x 120 to 180 and y 150 to 180, below the box's front face, which ends
        // near y 143.
        gui.button(platform::Rect{120, 150, 60, 30}, "Go");
    }
};

// Compares red, green and blue one by one and ignores alpha. The default tolerance of 0.06 is
// about 15 steps of an 8-bit channel.
bool near(Color a, Color b, float tolerance = 0.06f) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string str(Color c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// A camera 5 units in front of a box of side 2, a canvas of the screen's size, a GUI and a log.
class GlDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        auto& display = testing_support::VirtualDisplay::shared();
        // The skip leaves SetUp at once, and the test body does not run, so no test meets a null
        // window or renderer.
        if (!display.available()) GTEST_SKIP() << display.why();
        platform::WindowOptions o;
        o.width = k_size;
        o.height = k_size;
        o.hidden = true;
        o.vsync = false;
        // The window comes before the renderer because OpenGL calls need a current context. The
        // members are declared in the same order, so the renderer is also destroyed before the
        // window.
        window = std::make_unique<platform::Window>(o);
        renderer = std::make_unique<platform::GlRenderer>(assets.path());

        types.add<platform::Camera>("Camera");
        types.add<platform::Renderer>("Renderer");
        types.add<platform::Canvas>("Canvas");
        types.add<platform::UiRect>("UiRect");
        types.add<platform::Image>("Image");
        types.add<platform::Text>("Text");
        types.add<OneButton>("OneButton");
        world = std::make_unique<platform::World>(types);
        ui = std::make_unique<platform::Ui>(*world);
        // Both UIs get the size of the picture, so their coordinates can be read as pixels in the
        // tests.
        ui->set_screen(k_size, k_size);
        gui.set_screen(k_size, k_size);
        log.set_echo(false);
        world->services().ui = ui.get();
        world->services().gui = &gui;
        world->services().log = &log;
        world->add_service(&gui);

        ObjectRef cam = world->create_object("Camera");
        cam.set_position(Vec3(0, 0, -5));
        camera = cam.add<platform::Camera>();
        // Blue differs from the red box, black outline, green line and yellow panel, so a pixel's
        // colour tells what was drawn there.
        camera->clear_color = Color{0, 0, 1, 1};

        ObjectRef box = world->create_object("Box");
        box.set_local_scale(Vec3(2.0f));
        box_renderer = box.add<platform::Renderer>();
        box_renderer->mesh = platform::primitive_mesh("box");
        auto shader = std::make_shared<platform::Shader>();
        shader->name = "Toon/Outline";
        shader->lighting = platform::ShaderLighting::toon;
        // This only allows an outline; none is drawn until a test gives the material an "_Outline"
        // width.
        shader->outline = true;
        auto material = std::make_shared<platform::Material>();
        material->shader = shader;
        material->color = Color{1, 0, 0, 1};
        box_renderer->set_shared_material(material);
    }
    // Runs one world frame, draws it and reads the pixels back before the swap, since the back
    // buffer's content is undefined afterwards.
    RgbaImage draw() {
        world->frame(1.0 / 60);
        renderer->draw_world(*world, k_size, k_size);
        RgbaImage picture;
        renderer->read_pixels(k_size, k_size, picture);
        window->swap();
        return picture;
    }

    testing_support::TempDir assets;
    std::unique_ptr<platform::Window> window;
    std::unique_ptr<platform::GlRenderer> renderer;
    platform::TypeRegistry types;
    std::unique_ptr<platform::World> world;
    std::unique_ptr<platform::Ui> ui;
    platform::Gui gui;
    platform::Log log;
    platform::Ref<platform::Camera> camera;
    platform::Ref<platform::Renderer> box_renderer;
};

TEST_F(GlDrawing, TheMainCameraSeesTheLitBoxInFrontOfTheClearColour) {
    const RgbaImage p = draw();
    EXPECT_EQ(p.width, k_size);
    EXPECT_TRUE(near(p.at(5, 5), Color{0, 0, 1, 1})) << str(p.at(5, 5));
    const Color centre = p.at(100, 100);
    // Lighting may darken the red, so the centre only has to be clearly red and not the full
    // material colour.
    EXPECT_GT(centre.r, 0.4f) << str(centre);
    EXPECT_LT(centre.g, 0.1f) << str(centre);
    EXPECT_LT(centre.b, 0.1f) << str(centre);
    EXPECT_EQ(renderer->stats().meshes, 1);
}

TEST_F(GlDrawing, AnOutlineShaderDrawsAnOutlineAsWideAsItsProperty) {
    // The box's front face spans 100 +- 43 pixels; no outline without a width.
    EXPECT_TRUE(near(draw().at(100, 51), Color{0, 0, 1, 1}));
    EXPECT_EQ(renderer->stats().outlines, 0);
    // The renderer uses this same material object, so the change shows in the next draw without
    // setting the material again.
    box_renderer->shared_material()->set_float("_Outline", 0.4f);
    const RgbaImage p = draw();
    // The face's top edge is at 100 - 43 = 57. Row 51 lies 6 pixels above it and must be black;
    // row 35 lies 22 above and must stay clear, which bounds the width from both sides.
    EXPECT_TRUE(near(p.at(100, 51), Color{0, 0, 0, 1})) << str(p.at(100, 51));
    EXPECT_TRUE(near(p.at(100, 35), Color{0, 0, 1, 1})) << str(p.at(100, 35));
    EXPECT_EQ(renderer->stats().outlines, 1);
}

TEST_F(GlDrawing, ADisabledRendererIsNotDrawn) {
    box_renderer->set_enabled(false);
    const RgbaImage p = draw();
    EXPECT_TRUE(near(p.at(100, 100), Color{0, 0, 1, 1})) << str(p.at(100, 100));
    EXPECT_EQ(renderer->stats().meshes, 0);
}

TEST_F(GlDrawing, DebugLinesAreDrawnInTheScene) {
    // Two units below the camera's axis at the box's depth: 69 pixels below the centre.
    world->frame(1.0 / 60);
    // The frame runs first and the list is then emptied, so the line added next is the only one
    // and the count of 1 below is exact.
    log.clear_debug_lines();
    // The face is 4 units away and 43 pixels per unit, so at 5 units a unit is about 34 pixels.
    // Three units to each side reach past both edges, and column 20 is crossed clear of the box.
    log.draw_line(Vec3(-3, -2, 0), Vec3(3, -2, 0), Color{0, 1, 0, 1});
    renderer->draw_world(*world, k_size, k_size);
    RgbaImage p;
    renderer->read_pixels(k_size, k_size, p);
    bool green = false;
    // Row 169 is expected; six rows to each side leave room for rounding when the line is
    // rasterised.
    for (int y = 163; y <= 175; ++y) green = green || near(p.at(20, y), Color{0, 1, 0, 1});
    EXPECT_TRUE(green);
    EXPECT_EQ(renderer->stats().debug_lines, 1);
}

TEST_F(GlDrawing, RetainedUiImagesAndTextsAndGuiControlsLieOnTop) {
    ObjectRef canvas = world->create_object("Canvas");
    canvas.add<platform::Canvas>()->reference_resolution = Vec2(k_size, k_size);
    ObjectRef panel = world->create_object("Panel", canvas);
    auto rect = panel.add<platform::UiRect>();
    // With anchors and pivot at the origin the position counts from the canvas's top left corner,
    // so the panel covers x 10 to 70 and y 10 to 50.
    rect->anchor_min = rect->anchor_max = rect->pivot = Vec2(0, 0);
    rect->position = Vec2(10, 10);
    rect->size = Vec2(60, 40);
    panel.add<platform::Image>()->color = Color{1, 1, 0, 1};
    ObjectRef label = world->create_object("Label", panel);
    auto text = label.add<platform::Text>();
    text->text = "HI";
    text->font_size = 30;
    text->color = Color{0, 0, 0, 1};
    world->create_object("Gui").add<OneButton>();

    const RgbaImage p = draw();
    EXPECT_TRUE(near(p.at(13, 13), Color{1, 1, 0, 1})) << str(p.at(13, 13));
    // The text is drawn in black inside the panel, over the image.
    int dark = 0;
    for (int y = 10; y < 50; ++y) {
        for (int x = 10; x < 70; ++x) dark += near(p.at(x, y), Color{0, 0, 0, 1}, 0.2f) ? 1 : 0;
    }
    // Dark pixels are counted instead of matching glyph shapes, so the check does not depend on
    // exact font rasterising.
    EXPECT_GT(dark, 20);
    EXPECT_EQ(renderer->stats().ui_items, 2);
    // The button: a dark box tinted red, with light text; nothing of the box outside its rectangle.
    EXPECT_EQ(renderer->stats().gui_items, 1);
    // Four pixels inside the button's top left corner; the point checked last is 5 pixels left of
    // its edge.
    const Color button = p.at(124, 154);
    EXPECT_GT(button.r, 0.2f) << str(button);
    EXPECT_LT(button.g, 0.05f) << str(button);
    EXPECT_TRUE(near(p.at(115, 165), Color{0, 0, 1, 1})) << str(p.at(115, 165));
}

TEST_F(GlDrawing, FramesReadBackAsPngFiles) {
    const RgbaImage p = draw();
    const auto file = assets.path() / "frame.png";
    platform::write_png(file, p);
    RgbaImage back;
    ASSERT_TRUE(platform::read_png(file, back));
    EXPECT_EQ(back.width, k_size);
    // PNG is lossless, so the pixels must match exactly, without a tolerance.
    EXPECT_EQ(back.pixels, p.pixels);
    // The parent folders do not exist, and the writer must throw rather than create them.
    EXPECT_THROW(platform::write_png(assets.path() / "no" / "such" / "folder.png", p), platform::BadInput);
}

}  // namespace
