// Each spell kind cast through its seal on the on-screen joystick in a shipped level, with the shipped
// spell templates, physics and effects.

#include "common/engine_run.h"
#include "common/seal_hand.h"

#include "level/Enemy.h"
#include "level/GameManager.h"

#include "platform/log.h"
#include "platform/physics.h"
#include "platform/services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using platform::ObjectRef;
using platform::Vec2;
using platform::Vec3;
using testing_support::EngineRun;
using testing_support::SealHand;
using testing_support::k_stroke_down;
using testing_support::k_stroke_left;
using testing_support::k_stroke_right;
using testing_support::k_stroke_up;

namespace {

// A reference that yields no Enemy counts as dead just like an Enemy whose Death is set, so a test
// that must tell a kill from a vanished object has to check the reference as well.
bool alive(ObjectRef enemy) {
    auto e = enemy.get<Enemy>();
    return e && !e->Death;
}

}  // namespace

TEST(SpellScene, EachSpellKindCastThroughItsSealDoesItsWork) {
    // enemies and dead run in parallel: dead[i] is the expected fate of enemies[i]. A row must
    // give both the same length, or the checking loop reads past the end of dead.
    struct Case {
        const char* name;
        Vec2 first;
        Vec2 second;
        const char* template_path;
        std::vector<Vec3> enemies;
        float speed;
        double seconds;           // run after the cast
        std::vector<bool> dead;   // per enemy
        bool stopped;             // the enemies left alive stand still
    };
    // Where a row expects both deaths and survivors, the survivors stand farther away along z than
    // the enemies that die, so a spell that reaches too far fails as surely as one that falls
    // short. The hypnosis row starts with moving enemies, since a starting speed of 0 would prove
    // nothing about stopping them.
    const std::vector<Case> cases = {
        {"fire ball ends at the first enemy in its way", k_stroke_up, k_stroke_down, "templates/spell01.json",
         {Vec3(0, 0, 14), Vec3(0, 0, 22)}, 0.0f, 5.0, {true, false}, false},
        {"water blast kills what it reaches", k_stroke_down, k_stroke_up, "templates/spell02.json",
         {Vec3(0, 0, 8), Vec3(0, 0, 20)}, 0.0f, 2.0, {true, false}, false},
        {"lightning kills near and far along its way", k_stroke_left, k_stroke_right, "templates/spell03.json",
         {Vec3(0, 0, 10), Vec3(2, 0, 20), Vec3(0, 0, 45)}, 0.0f, 4.0, {true, true, true}, false},
        {"earth spikes kill the near enemies", k_stroke_right, k_stroke_left, "templates/spell04.json",
         {Vec3(5, 0, 10), Vec3(-5, 0, 12), Vec3(0, 0, 40)}, 0.0f, 2.0, {true, true, false}, false},
        {"hypnosis stops the near enemies", k_stroke_up, k_stroke_up, "templates/spell05.json",
         {Vec3(0, 0, 20), Vec3(6, 0, 20)}, 3.0f, 5.0, {false, false}, true},
        {"head explosion kills the near enemies a second later", k_stroke_up, k_stroke_right,
         "templates/spell06.json", {Vec3(0, 0, 15), Vec3(5, 0, 15)}, 2.0f, 3.0, {true, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so the spawn records and enemy count of one spell cannot
        // satisfy the checks of the next.
        EngineRun run;
        testing_support::load_level_with_enemies(run, 2, c.enemies, c.speed);
        ASSERT_TRUE(run.click("Play"));
        run.frame();  // casting is live: the casting panel with the stick shows
        SealHand hand(run);
        ASSERT_TRUE(hand.seal(c.first, c.second));

        const auto spawns = run.records("spawn");
        // Searched before any more time is run, so the template must have spawned by the time
        // seal() returns. The fallback lets records without a template key go by as no match.
        const bool cast = std::any_of(spawns.begin(), spawns.end(),
                                      [&](const auto& r) { return r.value("template", "") == c.template_path; });
        EXPECT_TRUE(cast);
        run.run_for(c.seconds);

        int killed = 0;
        for (size_t i = 0; i < c.enemies.size(); ++i) {
            // Enemy names count from 1 while the table counts from 0. The lookup must succeed for
            // killed enemies too: they are expected to be still in the world after the run.
            const ObjectRef e = run.world().find("Enemy " + std::to_string(i + 1));
            ASSERT_TRUE(e) << i;
            EXPECT_EQ(!alive(e), c.dead[i]) << e.name();
            if (c.stopped && alive(e)) {
                EXPECT_EQ(e.get<Enemy>()->Speed, 0.0f) << e.name();
            }
            // Counted from the table rather than from what alive() saw, so the manager's count is
            // checked on its own: in the fire ball row, 2 enemies minus 1 expected death leaves 1.
            killed += c.dead[i] ? 1 : 0;
        }
        const ObjectRef manager = run.world().find("GameManager");
        EXPECT_EQ(manager.get<GameManager>()->enemyCount, static_cast<int>(c.enemies.size()) - killed);
    }
}

TEST(SpellScene, EarthSpikesLogTheNameOfEachEnemyTheyAreCastOn) {
    EngineRun run;
    testing_support::load_level_with_enemies(run, 2, {Vec3(5, 0, 10), Vec3(-5, 0, 12), Vec3(0, 0, 40)}, 0.0f);
    ASSERT_TRUE(run.click("Play"));
    run.frame();
    SealHand hand(run);
    ASSERT_TRUE(hand.seal(k_stroke_right, k_stroke_left));
    run.run_for(2.0);
    const auto& lines = run.world().services().log->lines();
    // Whole lines are compared, so log text that merely mentions an enemy does not count. Enemy 3,
    // at z 40, is the one the table test expects to survive the same spell.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Enemy 1"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Enemy 2"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Enemy 3"), 0);
}

TEST(SpellScene, FireBallTouchingARockDuringItsHoldExplodesThereAndKillsNothing) {
    EngineRun run;
    testing_support::load_level_with_enemies(run, 2, {Vec3(0, 0, 14)}, 0.0f);
    // A rock just in front of the hero's hands, where the fire ball is held.
    const ObjectRef rock = run.world().create_object("Rock");
    // Placed before Play is clicked, so the rock is already there when the ball appears. The enemy
    // stands straight ahead at z 14, where the first table row has the ball kill it, so its
    // survival shows that the rock ended the spell.
    rock.set_position(Vec3(0.0f, 1.0f, 2.2f));
    rock.add<platform::BoxCollider>();
    ASSERT_TRUE(run.click("Play"));
    run.frame();
    SealHand hand(run);
    ASSERT_TRUE(hand.seal(k_stroke_up, k_stroke_down));
    run.run_for(0.5);

    const auto spawns = run.records("spawn");
    const auto explosion = std::find_if(spawns.begin(), spawns.end(),
                                        [](const auto& r) { return r.value("object", "") == "Explosion"; });
    ASSERT_NE(explosion, spawns.end());
    // The "?" fallback makes a record without a parent key fail instead of passing as a match.
    EXPECT_EQ(explosion->value("parent", "?"), "");
    EXPECT_FALSE(run.world().find("FireBall"));
    run.run_for(4.0);
    EXPECT_TRUE(alive(run.world().find("Enemy 1")));
}

TEST(SpellScene, FireBallEndsAtItsFirstContactWhenTwoEnemiesAreTouchedInOneStep) {
    // Two still enemies side by side, their boxes overlapping, straight ahead: the fire ball touches
    // both in the same physics step. Run at one and at two fixed steps per frame.
    for (const double dt : {1.0 / 60.0, 0.04}) {
        SCOPED_TRACE(dt);
        EngineRun run;
        run.dt = dt;
        testing_support::load_level_with_enemies(run, 3, {Vec3(-0.4f, 0, 14), Vec3(0.4f, 0, 14)}, 0.0f);
        ASSERT_TRUE(run.click("Play"));
        run.frame();
        SealHand hand(run);
        ASSERT_TRUE(hand.seal(k_stroke_up, k_stroke_down));
        run.run_for(5.0);

        const auto spawned = [&](const char* name) {
            const auto spawns = run.records("spawn");
            return std::count_if(spawns.begin(), spawns.end(),
                                 [&](const auto& r) { return r.value("object", "") == name; });
        };
        EXPECT_EQ(spawned("Explosion"), 1) << "one explosion";
        EXPECT_EQ(spawned("Hit"), 1) << "one hit";
        const auto messages = run.records("message");
        // Messages are counted as well as dead enemies: a second DeathNow sent to the enemy
        // already killed would still leave one alive and slip past the alive() checks.
        std::vector<std::string> deaths;
        for (const auto& r : messages) {
            if (r.value("method", "") == "DeathNow") deaths.push_back(r.value("object", ""));
        }
        EXPECT_EQ(deaths.size(), 1u) << "\"DeathNow\" to one enemy";
        const bool first = alive(run.world().find("Enemy 1"));
        const bool second = alive(run.world().find("Enemy 2"));
        EXPECT_NE(first, second) << "exactly one enemy killed";
        const ObjectRef manager = run.world().find("GameManager");
        EXPECT_EQ(manager.get<GameManager>()->enemyCount, 1);
    }
}
