// Casting and enemies in whole scenes run by the engine: a small fixture level lost to its one enemy,
// and the shipped first level played through Play, a two-stroke seal and a lone enemy's run.

#include "common/engine_run.h"
#include "common/test_world.h"

#include "level/Controll.h"
#include "level/DeathEffect.h"
#include "level/Enemy.h"

#include "platform/input.h"
#include "platform/services.h"
#include "platform/time.h"
#include "platform/trace.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using platform::ObjectRef;
using testing_support::EngineRun;

namespace {

// The input of one stroke, as a player gives it: press with the stick pushed, hold, release.
void stroke(EngineRun& run, float h, float v) {
    platform::Input& in = *run.engine().services().input;
    run.frame([&] {
        in.set_pointer_down(true);
        in.set_joystick(h, v);
    });
    run.frames(6);
    run.frame([&] {
        in.set_pointer_down(false);
        in.set_joystick(0.0f, 0.0f);
    });
}

// A stroke with the pointer on the on-screen joystick: press at its centre, drag by `offset` screen
// pixels over a few frames, release there.
void drag_stroke(EngineRun& run, platform::Vec2 offset) {
    platform::Input& in = *run.engine().services().input;
    const platform::Rect r = run.engine().services().ui->screen_rect(run.world().find("Joystick"));
    const platform::Vec2 centre(r.x + 0.5f * r.width, r.y + 0.5f * r.height);
    run.frame([&] {
        in.set_pointer_position(centre);
        in.set_pointer_down(true);
    });
    for (int i = 1; i <= 4; ++i) run.frame([&] { in.set_pointer_position(centre + offset * (i / 4.0f)); });
    run.frame([&] { in.set_pointer_down(false); });
}

std::vector<int> hand_poses(const EngineRun& run) {
    std::vector<int> poses;
    for (const auto& r : run.records(platform::k_trace_animator_param)) {
        if (r["object"] == "HANDS" && r["parameter"] == "AnimNum") poses.push_back(r["value"].get<int>());
    }
    return poses;
}

int count_sounds(const EngineRun& run, const std::string& name) {
    const auto s = run.sounds();
    return static_cast<int>(std::count(s.begin(), s.end(), name));
}

}  // namespace

TEST(CastingScene, LevelWithOneEnemyLostByReachSendsLevelFinishLose) {
    EngineRun run(testing_support::fixture_path("one_enemy"));
    run.engine().load_scene(0);
    run.frames(2);
    ASSERT_EQ(run.scene_name(), "1");
    ASSERT_TRUE(run.click("Play"));
    run.run_for(8.0);
    const auto finishes = run.reported("level_finish");
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_EQ(finishes[0]["params"]["result"], "lose");
    EXPECT_EQ(finishes[0]["params"]["progress"], 0);
    // The enemy stands at the hero and can no longer die.
    const ObjectRef enemy = run.world().find("Enemy");
    enemy.send_message("DeathNow");
    run.frame();
    EXPECT_TRUE(enemy.get<Enemy>());
    EXPECT_EQ(enemy.tag(), "Enemy");
}

TEST(CastingScene, ShippedLevelCastsTheSixthSpellFromAStrokeUpAndAStrokeRight) {
    EngineRun run;
    run.engine().load_scene(1);
    run.frames(5);
    ASSERT_TRUE(run.click("Play"));
    run.frames(5);
    stroke(run, 0.0f, 1.0f);
    stroke(run, 1.0f, 0.0f);
    const double cast_at = run.world().time().time();

    const auto spawns = run.records(platform::k_trace_spawn);
    const auto spell = std::find_if(spawns.begin(), spawns.end(),
                                    [](const auto& r) { return r["template"] == "templates/spell06.json"; });
    ASSERT_NE(spell, spawns.end());
    EXPECT_EQ((*spell)["parent"], "MagicResp");
    EXPECT_EQ(hand_poses(run), (std::vector<int>{1, 7}));

    // Three seconds of cooldown: the casting panel stays hidden and the hands keep the seal's pose; the
    // first frame past them (frame times add up in floats, so within a frame of 3 s) shows the panel again
    // and rests the hands.
    const ObjectRef panel = run.world().find("Canvas").find_child("MagicUI");
    ASSERT_TRUE(panel);
    const int cooldown_frames = static_cast<int>(3.0 / run.dt);
    for (int i = 1; i < cooldown_frames; ++i) {
        run.frame();
        ASSERT_FALSE(panel.active_self()) << "frame " << i << " after the cast";
    }
    run.frames(2);
    EXPECT_TRUE(panel.active_self());
    EXPECT_EQ(hand_poses(run), (std::vector<int>{1, 7, 0}));
    const auto poses = run.records(platform::k_trace_animator_param);
    const auto rest = std::find_if(poses.rbegin(), poses.rend(), [](const auto& r) { return r["object"] == "HANDS"; });
    EXPECT_NEAR((*rest)["time"].get<double>() - cast_at, 3.0, run.dt + 1e-6);
}

TEST(CastingScene, ShippedLevelCastsFromDragsOnTheOnScreenJoystick) {
    EngineRun run;
    run.engine().load_scene(1);
    run.frames(5);
    ASSERT_TRUE(run.click("Play"));
    run.frames(5);
    drag_stroke(run, platform::Vec2(0.0f, -300.0f));  // up the screen
    EXPECT_EQ(hand_poses(run), (std::vector<int>{1}));
    drag_stroke(run, platform::Vec2(300.0f, 0.0f));
    EXPECT_EQ(hand_poses(run), (std::vector<int>{1, 7}));
    const auto spawns = run.records(platform::k_trace_spawn);
    EXPECT_TRUE(std::any_of(spawns.begin(), spawns.end(),
                            [](const auto& r) { return r["template"] == "templates/spell06.json"; }));
    // At rest again after the release.
    EXPECT_EQ(run.engine().services().input->joystick_axis("Horizontal"), 0.0f);
    EXPECT_EQ(run.engine().services().input->joystick_axis("Vertical"), 0.0f);
}

TEST(CastingScene, ShippedLevelIsLostOnceToAnEnemyLeftAlone) {
    EngineRun run;
    run.engine().load_scene(0);  // the boot scene brings the reporter and opens level 1
    run.frames(5);
    ASSERT_EQ(run.scene_name(), "1");
    ASSERT_TRUE(run.click("Play"));
    for (int i = 0; i < 120 && run.reported("level_finish").empty(); ++i) run.run_for(1.0);
    run.run_for(3.0);
    const auto finishes = run.reported("level_finish");
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_EQ(finishes[0]["params"]["result"], "lose");
    EXPECT_EQ(count_sounds(run, "s_lose"), 1);
    EXPECT_EQ(count_sounds(run, "s_win"), 0);
    EXPECT_TRUE(run.world().find("LevelLose").active_self());
    // The hero rolled over once and lies just past 70 degrees.
    const ObjectRef hero = run.world().find("Hero");
    EXPECT_FALSE(hero.get<DeathEffect>());
    EXPECT_GT(hero.euler_angles().z, 70.0f);
    EXPECT_LT(hero.euler_angles().z, 71.0f);
}
