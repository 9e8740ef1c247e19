// The window runner on a virtual display: screenshots of a level after its opening fade and of the kit
// scene, a click at the Play button's place starting the level, and the fall-back without a display.
// Each picture is checked against what a headless run of the same scene and time puts on screen.

#include "app/register.h"
#include "common/alloc_counter.h"
#include "common/engine_run.h"
#include "common/virtual_display.h"
#include "platform/gl_renderer.h"
#include "platform/gui.h"
#include "platform/image.h"
#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/scene_manager.h"
#include "platform/services.h"
#include "platform/time.h"
#include "platform/trace.h"
#include "platform/ui.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

using platform::Color;
using platform::RgbaImage;
using platform::Vec2;
using testing_support::TempDir;

namespace {

constexpr int k_width = 540;
constexpr int k_height = 960;

// A hidden window of the phone size, drawn as fast as it can.
platform::WindowOptions hidden_window_options() {
    platform::WindowOptions o;
    o.width = k_width;
    o.height = k_height;
    o.hidden = true;
    o.vsync = false;
    return o;
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool near(Color a, Color b, float tolerance = 0.04f) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string str(Color c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Runs `sealcast` in a window under xvfb-run; stderr goes to `dir`/stderr.txt.
int sealcast_windowed(const std::string& args, const TempDir& dir) {
    return testing_support::run_command(testing_support::xvfb_run_prefix() + SEALCAST_BINARY + " " + args +
                                        " --save-dir " + (dir.path() / "save").string() + " > " +
                                        (dir.path() / "stdout.txt").string() + " 2> " + (dir.path() / "stderr.txt").string());
}

// The same scene run headless at the window's size for the same game time.
struct HeadlessTwin {
    testing_support::EngineRun run;
    HeadlessTwin(int scene, double seconds, std::filesystem::path assets = {}) : run(std::move(assets)) {
        run.engine().set_screen(k_width, k_height);
        run.engine().load_scene(scene);
        run.run_for(seconds);
    }
    platform::Rect screen_rect(const char* object) { return run.engine().services().ui->screen_rect(run.world().find(object)); }
};

// Not one flat colour and not washed out white.
void expect_a_picture(const RgbaImage& p) {
    std::set<uint32_t> colours;
    size_t white = 0;
    for (size_t i = 0; i < p.pixels.size(); i += 4) {
        const uint8_t* px = &p.pixels[i];
        colours.insert(uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2]);
        if (px[0] > 245 && px[1] > 245 && px[2] > 245) ++white;
    }
    EXPECT_GT(colours.size(), 20u) << "the picture is (nearly) blank";
    EXPECT_LT(static_cast<double>(white) / static_cast<double>(p.pixels.size() / 4), 0.5) << "the picture is mostly white";
}

class WindowRunner : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::have_xvfb_run()) GTEST_SKIP() << "xvfb-run not found: install xvfb (scripts/setup does) to run window tests";
    }
    TempDir dir;
};

TEST_F(WindowRunner, LevelAfterTheOpeningFadeShowsTheStartMenu) {
    const auto shot = dir.path() / "level.png";
    ASSERT_EQ(sealcast_windowed("--scene 1 --seconds 1.5 --screenshot " + shot.string(), dir), 0)
        << read_file(dir.path() / "stderr.txt");
    RgbaImage p;
    ASSERT_TRUE(platform::read_png(shot, p));
    ASSERT_EQ(p.width, k_width);
    ASSERT_EQ(p.height, k_height);
    expect_a_picture(p);

    HeadlessTwin twin(1, 1.5);
    auto fade = twin.run.world().find("whiteBg");
    ASSERT_TRUE(!fade || fade.get<platform::Image>()->color.a < 0.01f) << "the opening fade is not over yet";
    // The Play button of the start menu, in its colour, where the layout puts it (off its caption).
    const platform::Rect play = twin.screen_rect("Play");
    ASSERT_GT(play.width, 0.0f);
    const Color expected = twin.run.world().find("Play").get<platform::Image>()->color;
    const Color seen = p.at(static_cast<int>(play.x + play.width * 0.08f), static_cast<int>(play.y + play.height * 0.5f));
    EXPECT_TRUE(near(seen, expected)) << "Play button " << str(seen) << ", expected " << str(expected);
    // Outside the menu's boxes the picture is not the button's colour.
    EXPECT_FALSE(near(p.at(static_cast<int>(play.x) - 20, static_cast<int>(play.y + play.height * 0.5f)), expected));
}

TEST_F(WindowRunner, LevelShowsTheHeroFromTheMainCamera) {
    HeadlessTwin twin(1, 1.5);
    platform::RenderList list;
    platform::build_render_list(twin.run.world(), static_cast<float>(k_width) / k_height, list);
    if (!list.view.has_camera || list.items.empty()) GTEST_SKIP() << "the level scene has no main camera or no renderers yet";
    const auto shot = dir.path() / "level.png";
    ASSERT_EQ(sealcast_windowed("--scene 1 --seconds 1.5 --screenshot " + shot.string(), dir), 0)
        << read_file(dir.path() / "stderr.txt");
    RgbaImage p;
    ASSERT_TRUE(platform::read_png(shot, p));
    // Somewhere the scene differs from the camera's clear colour: something is drawn.
    size_t drawn = 0;
    for (int y = 0; y < p.height; y += 4) {
        for (int x = 0; x < p.width; x += 4) drawn += near(p.at(x, y), list.view.clear_color, 0.02f) ? 0 : 1;
    }
    EXPECT_GT(drawn, 100u);
}

// Screenshot of a scene with an immediate-mode panel: its first button is drawn as a grey box tinted by
// the background colour in force, where the headless run lays it out.
void expect_panel_drawn(const TempDir& dir, int scene, const std::filesystem::path& assets) {
    const auto shot = dir.path() / "panel.png";
    const std::string assets_arg = assets.empty() ? "" : " --assets " + assets.string();
    ASSERT_EQ(sealcast_windowed("--scene " + std::to_string(scene) + " --seconds 1 --screenshot " + shot.string() + assets_arg, dir), 0)
        << read_file(dir.path() / "stderr.txt");
    RgbaImage p;
    ASSERT_TRUE(platform::read_png(shot, p));
    expect_a_picture(p);
    HeadlessTwin twin(scene, 1.0, assets);
    const platform::GuiDrawList& gui = twin.run.engine().services().gui->draw_list();
    const platform::GuiDrawItem* button = nullptr;
    for (const auto& item : gui.items()) {
        if (item.control == platform::GuiControl::button) {
            button = &item;
            break;
        }
    }
    ASSERT_NE(button, nullptr) << "the scene draws no GUI button";
    const Color b = button->background;
    const Color expected{0.32f * b.r, 0.32f * b.g, 0.32f * b.b, 1.0f};
    const Color seen = p.at(static_cast<int>(button->rect.x + 3), static_cast<int>(button->rect.y + 3));
    EXPECT_TRUE(near(seen, expected)) << "button box " << str(seen) << ", expected " << str(expected);
}

TEST_F(WindowRunner, PreviewPanelIsDrawnOverTheScene) {
    expect_panel_drawn(dir, 0, testing_support::fixture_path("preview"));
}

TEST_F(WindowRunner, KitSceneShowsThePreviewPanel) {
    // The kit scene follows the levels in the build list.
    testing_support::EngineRun probe;
    const auto& build = probe.engine().scenes().build_list();
    int kit = -1;
    for (size_t i = 0; i < build.size() && kit < 0; ++i) {
        if (build[i].name == "kit") kit = static_cast<int>(i);
    }
    if (kit < 0 && build.size() > 21) kit = 21;
    if (kit < 0) GTEST_SKIP() << "no kit scene in the build list yet";
    expect_panel_drawn(dir, kit, {});
}

TEST_F(WindowRunner, AScriptedTapAtThePlayButtonsPlaceStartsTheLevel) {
    HeadlessTwin twin(1, 1.5);
    const platform::Rect play = twin.screen_rect("Play");
    const auto script = dir.path() / "tap.txt";
    std::ofstream(script) << "1.5 tap " << play.x + play.width / 2 << " " << play.y + play.height / 2 << "\n";
    const auto trace = dir.path() / "trace.jsonl";
    ASSERT_EQ(sealcast_windowed("--scene 1 --seconds 2 --input " + script.string() + " --trace " + trace.string(), dir), 0)
        << read_file(dir.path() / "stderr.txt");
    const std::string t = read_file(trace);
    EXPECT_NE(t.find(R"("event":"button","object":"Play")"), std::string::npos);
    // The start menu goes away as the level starts.
    EXPECT_NE(t.find(R"("event":"active","object":"Menu","active":false)"), std::string::npos);
}

// A script written for the window's screen: Play, then earth spikes (a stroke right, a stroke left)
// dragged on the joystick where a 540 x 960 screen shows it, which kill level 1's one enemy.
std::string joystick_seal_script() {
    HeadlessTwin twin(1, 1.0);
    EXPECT_TRUE(twin.run.click("Play"));
    twin.run.frame();
    const platform::ObjectRef o = twin.run.world().find("Joystick");
    Vec2 centre;
    float travel = 0.0f;
    EXPECT_TRUE(o && o.get<platform::Joystick>()->screen_geometry(centre, travel));
    std::ostringstream script;
    script << "1.0 click Play\n";
    const auto stroke = [&](double at, float dx) {
        script << at << " move " << centre.x << " " << centre.y << "\n" << at << " press\n"
               << at + 0.1 << " move " << centre.x + dx * travel << " " << centre.y << "\n"
               << at + 0.2 << " release\n";
    };
    stroke(1.5, 1.0f);
    stroke(1.8, -1.0f);
    return script.str();
}

// The store after a run, as `sealcast store` prints it.
std::string stored(const TempDir& dir) {
    const auto out = dir.path() / "store.txt";
    testing_support::run_command(std::string(SEALCAST_BINARY) + " store --save-dir " + (dir.path() / "save").string() +
                                 " > " + out.string());
    return read_file(out);
}

// Headless with no --screen option the screen is the window's, so the window's script wins the level.
TEST(HeadlessDefaultScreen, AScriptDraggingTheJoystickWhereTheWindowShowsItWinsTheLevel) {
    TempDir dir;
    const auto script = dir.path() / "seal.txt";
    std::ofstream(script) << joystick_seal_script();
    ASSERT_EQ(testing_support::run_command(std::string(SEALCAST_BINARY) + " --headless --scene 1 --seconds 7 --input " +
                                           script.string() + " --save-dir " + (dir.path() / "save").string() +
                                           " 2> " + (dir.path() / "stderr.txt").string()),
              0)
        << read_file(dir.path() / "stderr.txt");
    EXPECT_EQ(stored(dir), "FirstStart=1\nGold=10\nLevel=2\nlevelCount=1\n");
}

TEST_F(WindowRunner, TheSameJoystickScriptWinsTheLevelInTheWindow) {
    const auto script = dir.path() / "seal.txt";
    std::ofstream(script) << joystick_seal_script();
    // The screenshot fixes the frame time at 1/60 s, as headless.
    ASSERT_EQ(sealcast_windowed("--scene 1 --seconds 7 --input " + script.string() + " --screenshot " +
                                    (dir.path() / "end.png").string(),
                                dir),
              0)
        << read_file(dir.path() / "stderr.txt");
    EXPECT_EQ(stored(dir), "FirstStart=1\nGold=10\nLevel=2\nlevelCount=1\n");
}

TEST(WindowRunnerWithoutDisplay, FallsBackToHeadlessWithANote) {
    TempDir dir;
    const int rc = testing_support::run_command(
        "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 " + std::string(SEALCAST_BINARY) + " --seconds 0.5 --save-dir " +
        (dir.path() / "save").string() + " --screenshot " + (dir.path() / "x.png").string() + " 2> " +
        (dir.path() / "stderr.txt").string());
    EXPECT_EQ(rc, 0);
    const std::string err = read_file(dir.path() / "stderr.txt");
    EXPECT_NE(err.find("running headless"), std::string::npos) << err;
    EXPECT_NE(err.find("no picture written"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.png"));
}

// A real mouse click, through the window's event queue, the input and the retained UI.
TEST(WindowClick, AClickAtThePlayButtonsPlaceStartsTheLevel) {
    auto& display = testing_support::VirtualDisplay::shared();
    if (!display.available()) GTEST_SKIP() << display.why();
    platform::Window window(hidden_window_options());
    testing_support::EngineRun run;
    run.engine().set_screen(window.width(), window.height());
    run.engine().load_scene(1);
    platform::Input& input = *run.engine().services().input;
    auto frame = [&] { run.frame([&] { window.poll(input); }); };
    while (run.world().time().time() < 1.5) frame();
    const platform::Rect play = run.engine().services().ui->screen_rect(run.world().find("Play"));
    const Vec2 centre(play.x + play.width / 2, play.y + play.height / 2);
    EXPECT_TRUE(run.records("button").empty());
    window.post_mouse_motion(centre);
    window.post_mouse_button(centre, true);
    frame();
    window.post_mouse_button(centre, false);
    frame();
    const auto buttons = run.records("button");
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]["object"], "Play");
    EXPECT_FALSE(run.world().find("Menu"));
}

// Once a scene runs, drawing a frame (scene, outlines, debug lines, retained UI, GUI) allocates nothing.
TEST(WindowDrawing, ALevelFrameIsDrawnWithoutAllocating) {
    auto& display = testing_support::VirtualDisplay::shared();
    if (!display.available()) GTEST_SKIP() << display.why();
    platform::Window window(hidden_window_options());
    platform::GlRenderer renderer(SEALCAST_ASSETS_DIR);
    testing_support::EngineRun run;
    run.engine().set_screen(window.width(), window.height());
    run.engine().load_scene(1);
    run.frame();
    platform::World& world = run.world();
    renderer.draw_world(world, window.width(), window.height());
    window.swap();
    const int scene_meshes = renderer.stats().meshes;
    // A camera and outlined meshes beside what the scene has.
    world.create_object("Camera").add<platform::Camera>();
    auto shader = std::make_shared<platform::Shader>();
    shader->lighting = platform::ShaderLighting::toon;
    shader->outline = true;
    auto material = std::make_shared<platform::Material>();
    material->shader = shader;
    material->set_float("_Outline", 0.02f);
    for (int i = 0; i < 5; ++i) {
        platform::ObjectRef o = world.create_object("Thing");
        o.set_position(platform::Vec3(static_cast<float>(i) - 2.0f, 0.0f, 6.0f));
        auto r = o.add<platform::Renderer>();
        r->mesh = platform::primitive_mesh(i % 2 == 0 ? "capsule" : "box");
        r->set_shared_material(material);
    }
    auto draw = [&] {
        run.frame();
        run.engine().services().log->draw_line(platform::Vec3(-1, 0, 5), platform::Vec3(1, 0, 5), Color{1, 0, 0, 1});
        renderer.draw_world(world, window.width(), window.height());
        window.swap();
    };
    for (int i = 0; i < 5; ++i) draw();
    ASSERT_EQ(renderer.stats().meshes, scene_meshes + 5);
    ASSERT_GT(renderer.stats().ui_items, 0);
    long allocations = 0;
    for (int i = 0; i < 10; ++i) {
        run.frame();
        run.engine().services().log->draw_line(platform::Vec3(-1, 0, 5), platform::Vec3(1, 0, 5), Color{1, 0, 0, 1});
        testing_support::AllocationCounter counter;
        renderer.draw_world(world, window.width(), window.height());
        allocations += counter.count();
        window.swap();
    }
    EXPECT_EQ(allocations, 0);
}

}  // namespace
