// The shipped boot and level scenes, played headless: the contract of named objects and buttons, the
// overlay, the main road of a level from boot to Next, and the `sealcast` command on an input script.

#include "common/engine_run.h"
#include "common/test_world.h"

#include "app/register.h"
#include "app/validate.h"
#include "level/GameManager.h"
#include "platform/analytics.h"
#include "platform/audio.h"
#include "platform/scene_manager.h"
#include "platform/services.h"
#include "platform/store.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using platform::ObjectRef;
using testing_support::EngineRun;
using testing_support::TempDir;

namespace {

// The types are registered before the check, because validate_assets is handed the registry along
// with the asset directory.
TEST(LevelScenes, AssetsValidate) {
    platform::TypeRegistry types;
    register_all_types(types);
    const auto errors = validate_assets(types, SEALCAST_ASSETS_DIR);
    // All messages are joined into one text, so a single failing run lists every broken asset
    // instead of only the first.
    std::string all;
    for (const auto& e : errors) all += e + "\n";
    EXPECT_TRUE(errors.empty()) << all;
}

TEST(LevelScenes, BuildListHasBootThenTwentyLevelsNamedByNumber) {
    EngineRun run;
    const auto& list = run.engine().scenes().build_list();
    // Boot plus twenty levels makes 21 entries. This has to stop the test when it fails, since the
    // loop below indexes up to 20.
    ASSERT_GE(list.size(), 21u);
    EXPECT_EQ(list[0].path, "scenes/boot.json");
    // A level's place in the list equals its number, and the other tests rely on that when they
    // call load_scene(n) for level n and load_scene(0) for boot.
    for (int n = 1; n <= 20; ++n) EXPECT_EQ(list[static_cast<size_t>(n)].name, std::to_string(n));
}

TEST(LevelScenes, ShippedSoundClipsAreShort) {
    EngineRun run;
    for (const char* path : {"sounds/click.wav", "sounds/win.wav", "sounds/lose.wav"}) {
        SCOPED_TRACE(path);
        const auto clip = run.engine().assets().load<platform::AudioClip>(path);
        // Ends the test on a failed load, because the next lines read through the pointer. The
        // lower bound then catches a clip that loads but holds next to no sound.
        ASSERT_TRUE(clip);
        EXPECT_GT(clip->duration(), 0.02f);
        EXPECT_LT(clip->duration(), 1.5f);
    }
}

// The button on an object and the handler it is bound to.
void expect_button(platform::World& world, const char* name, const char* target, const char* method) {
    // A failed ASSERT returns from this helper only, not from the test that called it. The caller
    // goes on to its next button, and the trace names the one that failed.
    SCOPED_TRACE(name);
    const ObjectRef o = world.find(name);
    ASSERT_TRUE(o);
    const auto button = o.get<platform::Button>();
    ASSERT_TRUE(button);
    // Exactly one binding is required: a second would make one click run two handlers, and with
    // none the indexing below would be out of range.
    ASSERT_EQ(button->on_click.size(), 1u);
    EXPECT_EQ(button->on_click[0].target.name(), target);
    EXPECT_EQ(button->on_click[0].method, method);
}

// The scenes are inspected straight after loading, with no frame run, so the checks see each level
// as it is before play has changed it.
TEST(LevelScenes, EveryLevelCarriesTheNamedObjectsAndButtons) {
    for (int n = 1; n <= 20; ++n) {
        SCOPED_TRACE(n);
        EngineRun run;
        run.engine().load_scene(n);
        platform::World& w = run.world();
        EXPECT_EQ(run.scene_name(), std::to_string(n));
        // Active when the objects wake, as the lookups need.
        for (const char* name : {"GameManager", "MagicUI", "Hero", "LevelComplete", "LevelLose", "whiteBg", "Tutorial1",
                                 "Tutorial2", "TutorialNew", "InGameUI", "VisualUI", "t_gold", "Menu", "s_win", "s_lose"}) {
            // The names are part of the contract with the code that looks objects up by name, so
            // renaming one in a scene means changing its users too.
            EXPECT_TRUE(w.find(name)) << name;
        }
        EXPECT_TRUE(w.find("GameManager").get<GameManager>());
        EXPECT_TRUE(w.find("t_gold").get<platform::Text>());
        EXPECT_TRUE(w.find("whiteBg").get<platform::Image>());
        for (const char* name : {"GameManager", "s_win", "s_lose"}) {
            const auto source = w.find(name).get<platform::AudioSource>();
            // The source must exist before its clip is read. Without this stop a missing component
            // would end in a null access instead of a message with the object's name.
            ASSERT_TRUE(source) << name;
            EXPECT_TRUE(source->clip) << name;
        }
        expect_button(w, "Play", "GameManager", "B_Play");
        expect_button(w, "Next", "GameManager", "B_Next");
        expect_button(w, "Restart", "GameManager", "B_Restart");
        expect_button(w, "MenuButton", "InGameUI", "B_Menu");
        // The buttons lie under the panels that show them.
        EXPECT_EQ(w.find("Play").parent().name(), "Menu");
        // Next and Restart sit two steps below their panels, with one object in between, while
        // Play and MenuButton are direct children of theirs.
        EXPECT_TRUE(w.find("Next").parent().parent().name() == "LevelComplete");
        EXPECT_TRUE(w.find("Restart").parent().parent().name() == "LevelLose");
        EXPECT_EQ(w.find("MenuButton").parent().name(), "InGameUI");
    }
}

// Two upright screens of different proportions and one wide screen are tried, so an overlay sized
// for a single aspect ratio fails on at least one of them.
TEST(LevelScenes, WhiteOverlayIsDrawnOverEverythingOnEveryScreen) {
    for (auto [width, height] : {std::pair{1080, 1920}, std::pair{720, 1600}, std::pair{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        EngineRun run;
        // The screen size is set before the scene is loaded, and one frame is run before the draw
        // list is built and measured.
        run.engine().set_screen(width, height);
        run.engine().load_scene(3);
        run.frame();
        std::vector<platform::UiDrawItem> items;
        run.engine().services().ui->build_draw_list(items);
        ASSERT_FALSE(items.empty());
        // The list is in drawing order, so its last item lies on top of all the others. The check
        // above keeps back() from being called on an empty list, which would be undefined.
        EXPECT_EQ(items.back().object.name(), "whiteBg");
        const platform::Rect overlay = items.back().rect;
        EXPECT_NEAR(overlay.x, 0.0f, 1e-3f);
        EXPECT_NEAR(overlay.y, 0.0f, 1e-3f);
        // The tolerance is wider here than for the position, as the sizes run to 1920 and carry
        // larger float rounding errors.
        EXPECT_NEAR(overlay.width, static_cast<float>(width), 1e-2f);
        EXPECT_NEAR(overlay.height, static_cast<float>(height), 1e-2f);
        // The start menu's Play button is on the screen and takes the pointer where it is drawn.
        const platform::Rect play = run.engine().services().ui->screen_rect(run.world().find("Play"));
        EXPECT_GE(play.x, 0.0f);
        EXPECT_LE(play.x + play.width, static_cast<float>(width));
        EXPECT_LE(play.y + play.height, static_cast<float>(height));
        const platform::Vec2 centre{play.x + play.width / 2, play.y + play.height / 2};
        // The overlay covers this point as well and is drawn later, so getting Play back also
        // shows that whiteBg lets the pointer through.
        EXPECT_EQ(run.engine().services().ui->hit_test(centre), run.world().find("Play"));
    }
}

// Goes by screen position through the pointer input, where the other tests click the button by its
// name.
TEST(LevelScenes, PlayButtonPressedByAPointerTapStartsTheLevel) {
    EngineRun run;
    run.engine().load_scene(0);
    // The first frame ends with the load of level 1, and the second runs in that level, so the
    // button is measured in the level and not in the boot scene.
    run.frames(2);
    const platform::Rect play = run.engine().services().ui->screen_rect(run.world().find("Play"));
    // The tap lands 10 pixels inside the corner of the button's rectangle, so it follows the
    // button if the layout moves it.
    run.tap({play.x + 10, play.y + 10});
    EXPECT_TRUE(run.world().find("InGameUI"));
    EXPECT_FALSE(run.world().find("Menu"));
    EXPECT_EQ(run.reported("level_start").size(), 1u);
}

// The road of a fresh install: boot, level 1 (its enemy taken out before the first frame), Play, a win
// without enemies, the result, Next.
TEST(LevelScenes, FreshInstallPlaysLevelOneToAWinAndNext) {
    EngineRun run;
    run.engine().load_scene(0);
    run.frames(1);  // the boot loader asks for level 1; it loads at the end of this frame
    // Has to happen between the two frames: the level's objects exist once the first has ended,
    // and the second would already run with the enemy in place. No kill follows, which is why the
    // gold is still 0 at the end.
    for (ObjectRef e : run.world().find_with_tag("Enemy")) run.world().destroy_immediate(e);
    run.frames(1);
    EXPECT_EQ(run.scene_name(), "1");
    EXPECT_EQ(run.store().get_int("FirstStart"), 1);
    EXPECT_EQ(run.store().get_int("Level"), 1);

    ASSERT_TRUE(run.click("Play"));
    const auto starts = run.reported("level_start");
    ASSERT_EQ(starts.size(), 1u);
    // Compared as text, so the order of the keys and the form of the numbers count as well as the
    // values. A new parameter has to be added here at the matching place.
    EXPECT_EQ(starts[0]["params"].dump(),
              R"({"level_name":"1","level_count":1,"level_diff":"easy","level_loop":1,"level_random":0,)"
              R"("level_type":"normal","game_mode":"classic"})");
    // Sent, not only queued.
    const auto sent = run.engine().services().analytics->sent_events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "level_start");

    // Long enough for the level to notice that no enemy is left and to show the result. The time
    // of 2 in the finish event below belongs to this stretch.
    run.run_for(2.5);
    EXPECT_TRUE(run.world().find("LevelComplete"));
    EXPECT_FALSE(run.world().find("MagicUI"));
    EXPECT_EQ(run.sounds(), (std::vector<std::string>{"GameManager", "s_win"}));
    // The stored level moves on with the win itself, before Next is clicked, so a player who quits
    // on the result panel does not lose the progress.
    EXPECT_EQ(run.store().get_int("Level"), 2);
    EXPECT_EQ(run.store().get_int("Gold"), 0);
    const auto finishes = run.reported("level_finish");
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_EQ(finishes[0]["params"].dump(),
              R"({"level_name":"1","level_count":1,"level_diff":"easy","level_loop":1,"level_random":0,)"
              R"("level_type":"normal","game_mode":"classic","result":"win","progress":100,"time":2,"continue":0})");
    // The start event is still counted, so two in all means that the finish event was sent as well
    // and not left in the queue.
    EXPECT_EQ(run.engine().services().analytics->sent_events().size(), 2u);

    ASSERT_TRUE(run.click("Next"));
    // The change of scene is not expected at once after the click. The run gives it 0.6 s before
    // the name is read.
    run.run_for(0.6);
    EXPECT_EQ(run.scene_name(), "2");
    EXPECT_EQ(run.world().find("t_level").get<platform::Text>()->text, "Level 2");
}

// ------------------------------------------------------------------------------- the sealcast command

std::string read_file(const std::filesystem::path& p) {
    // A file that cannot be opened gives an empty string and no error, so a missing output file
    // shows up as a failed comparison in the caller.
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the built `sealcast` with arguments; returns the exit code, standard output in `out`.
int sealcast(const std::string& args, std::string& out, const TempDir& dir) {
    // Both output files have fixed names in the given directory and are overwritten by each run,
    // so a caller that needs the error text has to read it before the next call.
    const auto out_file = dir.path() / "stdout.txt";
    const std::string cmd = std::string(SEALCAST_BINARY) + " " + args + " > " + out_file.string() + " 2> " +
                            (dir.path() / "stderr.txt").string();
    const int status = std::system(cmd.c_str());
    out = read_file(out_file);
    // std::system returns a wait status and not the exit code itself. On Linux an exit code of 2
    // comes back as 512, and the macro takes the 2 out of it.
    return WEXITSTATUS(status);
}

// Reads a trace with one JSON object on each line and keeps those of the given event in file
// order, so callers can compare sequences. A line that is not valid JSON throws and fails the
// test.
std::vector<nlohmann::json> trace_lines(const std::filesystem::path& file, const std::string& event) {
    std::vector<nlohmann::json> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto j = nlohmann::json::parse(line);
        if (j["event"] == event) out.push_back(j);
    }
    return out;
}

// Runs the real program three times on one save directory: first to play, then to print the store
// and the events. The later runs are separate processes, so what they print must have been written
// to disk by the first.
TEST(LevelScenes, HeadlessCommandBootsPlaysAndStoresALevel) {
    TempDir dir;
    const auto save = dir.path() / "save";
    const auto script = dir.path() / "play.txt";
    const auto trace = dir.path() / "trace.jsonl";
    // Earth spikes (a stroke right, then left) kill level 1's one enemy about 1.2 s after the cast.
    std::ofstream(script) << "# win level 1, go on, start level 2 and leave it from the in-game menu\n"
                               "1.0 click Play\n"
                               "1.2 stick 1 0\n1.2 press\n1.35 release\n1.35 stick 0 0\n"
                               "1.5 stick -1 0\n1.5 press\n1.65 release\n1.65 stick 0 0\n"
                               "6.0 click Next\n7.0 click Play\n8.0 click MenuButton\n";
    std::string out;
    // Shared by all three calls. With another directory the store and events commands would not
    // see what the played session saved.
    const std::string common = " --save-dir " + save.string();
    // The last scripted click is at 8.0 s, so 9 seconds leave it a second to take effect before
    // the run ends. On failure the program's error output is added to the message.
    ASSERT_EQ(sealcast("--headless" + common + " --input " + script.string() + " --trace " + trace.string() +
                           " --seconds 9",
                       out, dir),
              0)
        << read_file(dir.path() / "stderr.txt");

    std::vector<std::string> loads;
    for (const auto& j : trace_lines(trace, "scene_load")) loads.push_back(j["name"]);
    // Boot, level 1, level 2 after Next, level 2 again from the in-game menu.
    EXPECT_EQ(loads, (std::vector<std::string>{"boot", "1", "2", "2"}));
    std::vector<std::string> sounds;
    for (const auto& j : trace_lines(trace, "sound")) sounds.push_back(j["object"]);
    EXPECT_EQ(sounds, (std::vector<std::string>{"GameManager", "s_win", "GameManager", "GameManager", "GameManager",
                                                 "GameManager"}));
    // The same four clicks, in the same order, as in the script. A click that found no button or
    // ran twice would change this list.
    std::vector<std::string> buttons;
    for (const auto& j : trace_lines(trace, "button")) buttons.push_back(j["object"]);
    EXPECT_EQ(buttons, (std::vector<std::string>{"Play", "Next", "Play", "MenuButton"}));

    // One enemy killed: 10 gold. The common options may come before or after a subcommand.
    ASSERT_EQ(sealcast(common + " store", out, dir), 0);
    // Level is 2 because of the one win. Leaving level 2 through the menu neither raises it nor
    // takes the gold away.
    EXPECT_EQ(out, "FirstStart=1\nGold=10\nLevel=2\nlevelCount=2\n");
    ASSERT_EQ(sealcast("events" + common, out, dir), 0);
    std::istringstream lines(out);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) names.push_back(nlohmann::json::parse(line)["event"]);
    // The second start has no finish after it, because level 2 is left through the menu before it
    // is won or lost. Loading it again adds no start either, since Play is not clicked a third
    // time.
    EXPECT_EQ(names, (std::vector<std::string>{"level_start", "level_finish", "level_start"}));
}

TEST(LevelScenes, ScriptClickOfAMissingButtonIsBadInput) {
    TempDir dir;
    const auto script = dir.path() / "bad.txt";
    // The unnamed stream is closed at the end of this statement, so the script is complete on disk
    // before the command reads it. At 1.0 s no level has been won, so there is no Next button to
    // click.
    std::ofstream(script) << "1.0 click Next\n";
    std::string out;
    EXPECT_EQ(sealcast("--headless --save-dir " + (dir.path() / "save").string() + " --input " + script.string() +
                           " --seconds 2",
                       out, dir),
              2);
    EXPECT_NE(read_file(dir.path() / "stderr.txt").find("bad.txt:1"), std::string::npos);
}

}  // namespace
