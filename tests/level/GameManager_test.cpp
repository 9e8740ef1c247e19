// The level controller on the shipped level scenes: first start, Play, win and loss, the end delay, the
// reward, the level loop, the tutorial, the fades, Next, Restart and the in-game menu.

#include "common/engine_run.h"

#include "level/Enemy.h"
#include "level/GameManager.h"
#include "platform/analytics.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/store.h"
#include "platform/time.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

using platform::ObjectRef;
using testing_support::EngineRun;

namespace {

// The store before the boot; every run but a fresh install has had its first start.
struct Preset {
    std::optional<int> first_start = 1;
    std::optional<int> level;
    std::optional<int> gold;
    std::optional<int> level_count;

    Preset& fresh() {
        first_start.reset();
        return *this;
    }
    Preset& at(int v) {
        level = v;
        return *this;
    }
    Preset& with_gold(int v) {
        gold = v;
        return *this;
    }
    Preset& started(int v) {
        level_count = v;
        return *this;
    }
};

// Boots into the level scene named by the preset store, as the game starts. The shipped enemies are
// taken out and `enemies` objects tagged "Enemy" join the level before its first frame instead (counted
// by tag only: nothing kills them but the test, and nothing reaches the hero).
class Level : public EngineRun {
public:
    explicit Level(Preset p, int enemies = 0) {
        if (p.first_start) store().set_int("FirstStart", *p.first_start);
        if (p.level) store().set_int("Level", *p.level);
        if (p.gold) store().set_int("Gold", *p.gold);
        if (p.level_count) store().set_int("levelCount", *p.level_count);
        engine().load_scene(0);
        frame();  // the boot loader asks for the level; it loads at the end of this frame
        for (const char* tag : {"Enemy", "HideEnemy"}) {
            for (ObjectRef shipped : world().find_with_tag(tag)) world().destroy_immediate(shipped);
        }
        for (int i = 0; i < enemies; ++i) {
            ObjectRef e = world().create_object("Enemy " + std::to_string(i));
            e.set_tag("Enemy");
        }
        frame();  // the level's first frame
    }

    GameManager& gm() { return *world().find("GameManager").get<GameManager>(); }
    // A panel of the canvas, found by its place even while hidden.
    ObjectRef panel(const std::string& name) { return world().find("Canvas").find_child(name); }
    int level() { return store().get_int("Level"); }
    int gold() { return store().get_int("Gold"); }
    float overlay_alpha() { return panel("whiteBg").get<platform::Image>()->color.a; }
    // Frames until the end delay has run (the result panel shows); the count includes the first one.
    int frames_until_ended(int limit = 2000) {
        for (int n = 1; n <= limit; ++n) {
            frame();
            if (gm().timerEnd < 0.0f) return n;
        }
        return -1;
    }
    // Ends a running level with a win the way the last dying enemy does, and waits for the result.
    void win() {
        gm().enemyCount = 0;
        frames_until_ended();
    }
    void lose() {
        gm().LevelFinished(false);
        frames_until_ended();
    }
};

// ------------------------------------------------------------------------------------------ waking up

struct FirstStartCase {
    const char* label;
    Preset preset;
    int scene;          // the level scene the boot loader opens
    int level_after;    // "Level" once that scene has woken
};

TEST(GameManager, FirstStartRuleWritesLevelOneOnce) {
    const FirstStartCase cases[] = {
        {"fresh install", Preset().fresh(), 1, 1},
        {"level 5 stored without FirstStart", Preset().fresh().at(5), 5, 1},
        {"level 5 after the first start", Preset().at(5), 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Level run(c.preset);
        EXPECT_EQ(run.scene_name(), std::to_string(c.scene));
        EXPECT_EQ(run.level(), c.level_after);
        EXPECT_EQ(run.store().get_int("FirstStart"), 1);
        // A later scene of the same run leaves both alone.
        run.store().set_int("Level", 9);
        ASSERT_TRUE(run.click("Play"));
        ASSERT_TRUE(run.click("MenuButton"));
        run.frame();
        EXPECT_EQ(run.level(), 9);
        EXPECT_EQ(run.store().get_int("FirstStart"), 1);
    }
}

TEST(GameManager, WakeShowsStoredGoldAndFirstFrameHidesPanels) {
    Level run(Preset().at(4).with_gold(370), 3);
    EXPECT_EQ(run.world().find("t_gold").get<platform::Text>()->text, "370");
    EXPECT_EQ(run.gm().enemyCount, 3);
    for (const char* hidden : {"LevelComplete", "LevelLose", "Tutorial1", "Tutorial2", "TutorialNew", "InGameUI"}) {
        EXPECT_FALSE(run.panel(hidden).active_self()) << hidden;
    }
    for (const char* shown : {"Menu", "VisualUI", "whiteBg"}) EXPECT_TRUE(run.panel(shown).active_self()) << shown;
    // The casting panel is the hero's: its casting hides it until Play.
    EXPECT_FALSE(run.panel("MagicUI").active_self());
    // The overlay started opaque and has taken one fade step.
    EXPECT_NEAR(run.overlay_alpha(), 1.0f - 2.0f / 60.0f, 1e-5f);
}

// ---------------------------------------------------------------------------------------------- Play

TEST(GameManager, PlayStartsTheLevelAndCountsIt) {
    Level run(Preset().at(6).started(11), 2);
    ObjectRef runner = run.world().create_object("Runner");
    auto enemy = runner.add<Enemy>();
    runner.set_tag("Enemy");
    // Counted only when tagged before the first frame: this one joined too late to be counted.
    ASSERT_TRUE(run.click("Play"));
    EXPECT_TRUE(run.gm().GameStarted);
    EXPECT_EQ(run.gm().enemyCount, 2);
    EXPECT_FALSE(enemy->Started);
    EXPECT_FALSE(run.panel("Menu").active_self());
    EXPECT_TRUE(run.panel("InGameUI").active_self());
    EXPECT_FALSE(run.panel("TutorialNew").active_self());
    EXPECT_EQ(run.store().get_int("levelCount"), 12);
    const auto starts = run.reported("level_start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["params"]["level_name"], "6");
    EXPECT_EQ(starts[0]["params"]["level_count"], 12);
    EXPECT_EQ(run.sounds(), std::vector<std::string>{"GameManager"});
}

TEST(GameManager, PlayLetsEveryCountedEnemyRun) {
    EngineRun run;
    run.store().set_int("FirstStart", 1);
    run.store().set_int("Level", 2);
    run.engine().load_scene(0);
    run.frame();
    // Two enemies with the enemy component, far enough from the hero to stay counted and still.
    std::vector<platform::Ref<Enemy>> enemies;
    for (int i = 0; i < 2; ++i) {
        ObjectRef e = run.world().create_object("Enemy " + std::to_string(i));
        e.set_tag("Enemy");
        e.set_position({10.0f * static_cast<float>(i + 1), 0.0f, 0.0f});
        enemies.push_back(e.add<Enemy>());
    }
    run.frame();
    ASSERT_TRUE(run.click("Play"));
    for (const auto& e : enemies) EXPECT_TRUE(e->Started);
}

TEST(GameManager, LevelWithoutEnemiesIsWonAtTheFirstWinTestAfterPlay) {
    Level run(Preset().at(2));
    run.run_for(0.3);
    EXPECT_FALSE(run.gm().GameStarted);
    EXPECT_EQ(run.gm().timerEnd, 0.0f);
    ASSERT_TRUE(run.click("Play"));
    // The Play frame's own win test finished it and its delay already counts that frame.
    EXPECT_FALSE(run.gm().GameStarted);
    EXPECT_TRUE(run.gm().winTemp);
    EXPECT_NEAR(run.gm().timerEnd, 0.1f + 1.0f / 60.0f, 1e-6f);
    run.frames_until_ended();
    EXPECT_TRUE(run.panel("LevelComplete").active_self());
    EXPECT_EQ(run.level(), 3);
    EXPECT_EQ(run.gold(), 0);
}

// ---------------------------------------------------------------------------------------- end delay

struct DelayCase {
    double dt;
    int frames;  // frames from the finishing frame (counted) to the one that ends the level
};

TEST(GameManager, EndDelayRunsJustOverTwoPointFourSecondsCountingTheFinishingFrame) {
    // 0.1 plus the frame times must exceed 2.5: with 0.07 s frames the 35th does (0.1 + 34 x 0.07 = 2.48).
    const DelayCase cases[] = {{0.07, 35}, {0.25, 10}, {0.033, 73}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dt);
        Level run(Preset().at(2));
        run.dt = c.dt;
        ASSERT_TRUE(run.click("Play"));  // finishes in this frame, and counts it
        EXPECT_FALSE(run.panel("LevelComplete").active_self());
        EXPECT_EQ(run.frames_until_ended() + 1, c.frames);
        EXPECT_TRUE(run.panel("LevelComplete").active_self());
    }
}

TEST(GameManager, FinishFromTheHeroAddsNoTimeInItsFrame) {
    Level run(Preset().at(2), 1);
    ASSERT_TRUE(run.click("Play"));
    run.gm().LevelFinished(false);
    EXPECT_EQ(run.gm().timerEnd, 0.1f);
    EXPECT_FALSE(run.gm().GameStarted);
    run.dt = 0.07;
    EXPECT_EQ(run.frames_until_ended(), 35);
}

TEST(GameManager, PresetTimerEndStartsTheDelayAtLoad) {
    // A scene's preset end-delay clock runs at once; the Ready level has nothing running to finish.
    Level run(Preset().at(2));
    run.gm().timerEnd = 2.45f;
    run.gm().winTemp = false;
    run.frames(4);
    EXPECT_TRUE(run.panel("LevelLose").active_self());
    EXPECT_EQ(run.gm().timerEnd, -999.0f);
}

// ------------------------------------------------------------------------------------ win and loss

struct LevelWrapCase {
    int before;
    int after;
};

TEST(GameManager, WinAdvancesLevelAndLoopsBackToThree) {
    const LevelWrapCase cases[] = {{1, 2}, {2, 3}, {19, 20}, {20, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        Level run(Preset().at(c.before), 1);
        ASSERT_TRUE(run.click("Play"));
        run.win();
        EXPECT_EQ(run.level(), c.after);
    }
}

struct RewardCase {
    const char* label;
    int enemies;
    bool win;
    int gold_after;
};

TEST(GameManager, GoldIsPaidOnlyOnAWinTenPerCountedEnemy) {
    const RewardCase cases[] = {
        {"six enemies, won", 6, true, 100 + 60},
        {"six enemies, lost", 6, false, 100},
        {"one enemy, won", 1, true, 100 + 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Level run(Preset().at(5).with_gold(100), c.enemies);
        ASSERT_TRUE(run.click("Play"));
        if (c.win) {
            run.win();
        } else {
            run.lose();
        }
        EXPECT_EQ(run.gold(), c.gold_after);
        EXPECT_EQ(run.level(), c.win ? 6 : 5);
        // The text of this scene keeps the amount it showed at wake-up.
        EXPECT_EQ(run.world().find("t_gold").get<platform::Text>()->text, "100");
        EXPECT_EQ(run.panel("LevelComplete").active_self(), c.win);
        EXPECT_EQ(run.panel("LevelLose").active_self(), !c.win);
        EXPECT_FALSE(run.panel("MagicUI").active_self());
        const auto finishes = run.reported("level_finish");
        ASSERT_EQ(finishes.size(), 1u);
        EXPECT_EQ(finishes[0]["params"]["result"], c.win ? "win" : "lose");
        EXPECT_EQ(finishes[0]["params"]["progress"], c.win ? 100 : 0);
        EXPECT_EQ(finishes[0]["params"]["level_name"], "5");
        EXPECT_EQ(run.sounds().back(), c.win ? "s_win" : "s_lose");
    }
}

TEST(GameManager, LevelFinishesOnce) {
    // A second finish request during the delay or after the end changes nothing.
    for (double second_at : {1.0, 3.0}) {
        SCOPED_TRACE(second_at);
        Level run(Preset().at(8), 2);
        ASSERT_TRUE(run.click("Play"));
        run.gm().LevelFinished(false);
        const double first_at = run.world().time().time();
        run.run_for(second_at);
        run.gm().LevelFinished(false);
        run.gm().LevelFinished(true);
        run.gm().enemyCount = 0;  // a late kill: the level is no longer running
        run.run_for(4.0);
        EXPECT_EQ(run.reported("level_finish").size(), 1u);
        const auto sounds = run.sounds();
        EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "s_lose"), 1);
        EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "s_win"), 0);
        // The result came about 2.4 s after the first request.
        const auto loss = run.records(platform::k_trace_sound);
        EXPECT_NEAR(loss.back()["time"].get<double>() - first_at, 2.4, 1.0 / 60.0 + 1e-6);
        EXPECT_EQ(run.level(), 8);
    }
}

TEST(GameManager, FinishTimeCountsWholeSecondsFromPlayToTheEnd) {
    // Finished 38 s after Play, the level ends about 40.4 s after it.
    Level run(Preset().at(3), 1);
    ASSERT_TRUE(run.click("Play"));
    run.run_for(38.0);
    run.win();
    const auto finishes = run.reported("level_finish");
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_EQ(finishes[0]["params"]["time"], 40);
}

// -------------------------------------------------------------------------------------- tutorial

TEST(GameManager, LevelOneTutorialHidesAtTheSecondPointerRelease) {
    Level run(Preset().at(1), 1);
    // The Play click's own release is the first one counted: the tutorial shows at step 1 of that frame.
    ASSERT_TRUE(run.click("Play"));
    EXPECT_TRUE(run.panel("TutorialNew").active_self());
    run.frames(5);
    EXPECT_TRUE(run.panel("TutorialNew").active_self());
    run.tap();
    EXPECT_FALSE(run.panel("TutorialNew").active_self());
}

TEST(GameManager, TutorialNeverShowsBeyondLevelOne) {
    for (int level : {2, 3, 20}) {
        SCOPED_TRACE(level);
        Level run(Preset().at(level), 1);
        ASSERT_TRUE(run.click("Play"));
        run.tap();
        run.tap();
        EXPECT_FALSE(run.panel("TutorialNew").active_self());
    }
}

// ---------------------------------------------------------------------------------- fades and Next

TEST(GameManager, OpeningFadeLiftsTheOverlayInHalfASecondAndAFrame) {
    Level run(Preset().at(2));  // the first fade step ran in the level's first frame
    run.frames(28);
    EXPECT_NEAR(run.overlay_alpha(), 2.0f / 60.0f, 1e-5f);
    // The 30th step brings alpha to about zero; a step that leaves it a hair above zero takes it
    // below zero for one frame; the frame after that sets it to zero and the fade stops.
    run.frames(3);
    EXPECT_EQ(run.overlay_alpha(), 0.0f);
    run.frames(5);
    EXPECT_EQ(run.overlay_alpha(), 0.0f);
}

TEST(GameManager, NextDuringTheOpeningFadeTurnsItAround) {
    Level run(Preset().at(7));
    run.frames(11);
    const float before = run.overlay_alpha();
    ASSERT_NEAR(before, 1.0f - 12.0f * 2.0f / 60.0f, 1e-5f);
    run.gm().B_Next();
    run.dt = 0.045;
    run.frame();
    EXPECT_NEAR(run.overlay_alpha(), before + 2.0f * 0.045f, 1e-5f);
    // From 0.6 at 0.09 a frame it takes 5 steps up and one frame more, then the scene named by
    // "Level" loads.
    const size_t loads = run.records(platform::k_trace_scene_load).size();
    run.frames(4);
    EXPECT_EQ(run.records(platform::k_trace_scene_load).size(), loads);
    run.frame();
    EXPECT_EQ(run.records(platform::k_trace_scene_load).size(), loads + 1);
    EXPECT_EQ(run.scene_name(), "7");
}

TEST(GameManager, NextFadesToWhiteThenClicksAgainAndLoadsTheStoredLevel) {
    Level run(Preset().at(5), 1);
    ASSERT_TRUE(run.click("Play"));
    run.win();
    ASSERT_EQ(run.level(), 6);
    auto count_clicks = [&] {
        const auto s = run.sounds();
        return static_cast<size_t>(std::count(s.begin(), s.end(), "GameManager"));
    };
    const size_t clicks_before = count_clicks();
    auto clicks = [&] { return count_clicks() - clicks_before; };
    ASSERT_TRUE(run.click("Next"));
    const double pressed_at = run.world().time().time();
    EXPECT_EQ(clicks(), 1u);
    for (int i = 0; i < 120 && run.scene_name() == "5"; ++i) run.frame();
    const double loaded_at = run.records(platform::k_trace_scene_load).back()["time"].get<double>();
    EXPECT_NEAR(loaded_at - pressed_at, 0.5 + 1.0 / 60.0, 1.0 / 60.0 + 1e-6);
    EXPECT_EQ(clicks(), 2u);
    EXPECT_EQ(run.scene_name(), "6");
}

TEST(GameManager, NextAfterALossLoadsTheSameLevel) {
    Level run(Preset().at(4), 2);
    ASSERT_TRUE(run.click("Play"));
    run.lose();
    run.gm().B_Next();
    run.run_for(0.6);
    EXPECT_EQ(run.scene_name(), "4");
    EXPECT_EQ(run.records(platform::k_trace_scene_load).back()["name"], "4");
}

TEST(GameManager, NextWithAStoredLevelThatNamesNoLevelStartsLevelOneAsTheBootLoaderDoes) {
    // A loss leaves "Level" as it was: here a damaged value that names no scene (the run would otherwise
    // wait for it on the result panel).
    for (int stored : {0, 21, 99, -4}) {
        SCOPED_TRACE(stored);
        Level run(Preset().at(6).with_gold(40), 2);
        ASSERT_TRUE(run.click("Play"));
        run.store().set_int("Level", stored);
        run.lose();
        run.gm().B_Next();
        run.run_for(0.6);
        EXPECT_EQ(run.scene_name(), "1");
        EXPECT_EQ(run.store().get_int("Level"), 1);
        EXPECT_EQ(run.store().get_int("Gold"), 40);
        const auto& lines = run.engine().services().log->lines();
        if (stored != 0) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find("the stored Level " + std::to_string(stored) + " names no level scene"), std::string::npos)
                << lines[0];
        }
    }
}

// ------------------------------------------------------------------------------- Restart and menu

TEST(GameManager, RestartFromTheInGameMenuSendsNoFinishAndPlayStaysCounted) {
    Level run(Preset().at(9).started(3), 2);
    ASSERT_TRUE(run.click("Play"));
    const size_t loads = run.records(platform::k_trace_scene_load).size();
    ASSERT_TRUE(run.click("MenuButton"));  // the reload takes effect at the end of this frame
    const auto load = run.records(platform::k_trace_scene_load);
    ASSERT_EQ(load.size(), loads + 1);
    EXPECT_EQ(load.back()["index"], 9);
    run.frame();
    EXPECT_TRUE(run.reported("level_finish").empty());
    EXPECT_EQ(run.store().get_int("levelCount"), 4);
    EXPECT_FALSE(run.world().find("GameManager").get<GameManager>()->GameStarted);
    ASSERT_TRUE(run.click("Play"));
    EXPECT_EQ(run.store().get_int("levelCount"), 5);
    const auto starts = run.reported("level_start");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1]["params"]["level_count"], 5);
}

TEST(GameManager, RestartAfterALossReloadsTheCurrentScene) {
    Level run(Preset().at(12), 1);
    ASSERT_TRUE(run.click("Play"));
    run.lose();
    ASSERT_TRUE(run.click("Restart"));
    EXPECT_EQ(run.records(platform::k_trace_scene_load).back()["index"], 12);
    EXPECT_EQ(run.level(), 12);
}

}  // namespace
