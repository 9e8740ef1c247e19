// The twenty shipped level designs: far enemies are reached through waypoints, the levels grow, and the
// turning hint of level 2 goes when the hero first turns left.

#include "common/engine_run.h"
#include "common/seal_hand.h"

#include "level/Enemy.h"
#include "level/Point.h"

#include "platform/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using platform::ObjectRef;
using platform::Vec3;
using testing_support::EngineRun;

namespace {

constexpr float k_near = 30.0f;

struct Layout {
    Vec3 hero;
    std::vector<ObjectRef> enemies;
    std::vector<ObjectRef> waypoints;
};

Layout layout_of(EngineRun& run) {
    Layout l;
    l.hero = run.world().find("Hero").position();
    for (ObjectRef o : run.world().all_objects()) {
        if (o.get<Enemy>()) l.enemies.push_back(o);
        if (o.get<Point>()) l.waypoints.push_back(o);
    }
    return l;
}

}  // namespace

TEST(LevelDesigns, EveryEnemyIsNearAtTheStartOrNearAWaypointThatOpensAfterTheEnemiesBeforeIt) {
    for (int level = 1; level <= 20; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        EngineRun run;
        run.engine().load_scene(level);
        const Layout l = layout_of(run);
        ASSERT_FALSE(l.enemies.empty());

        // Play it through on paper: the near enemies die, then each waypoint whose list is all dead
        // takes the hero on, and the enemies near it come within reach.
        std::set<platform::Handle> reached;
        auto reach_from = [&](Vec3 where) {
            for (ObjectRef e : l.enemies) {
                if (platform::distance(e.position(), where) < k_near) reached.insert(e.handle());
            }
        };
        reach_from(l.hero);
        std::set<platform::Handle> used;
        for (bool moved = true; moved;) {
            moved = false;
            for (ObjectRef p : l.waypoints) {
                if (used.contains(p.handle())) continue;
                const std::vector<ObjectRef>& list = p.get<Point>()->Enemys;
                const bool open = std::all_of(list.begin(), list.end(), [&](ObjectRef e) {
                    return reached.contains(e.handle());
                });
                if (!open) continue;
                EXPECT_FALSE(list.empty()) << p.name() << " lists no enemy";
                used.insert(p.handle());
                reach_from(p.position());
                moved = true;
            }
        }
        for (ObjectRef e : l.enemies) EXPECT_TRUE(reached.contains(e.handle())) << e.name() << " is never reached";
        EXPECT_EQ(used.size(), l.waypoints.size()) << "a waypoint never opens";
    }
}

TEST(LevelDesigns, EachLevelHoldsAtLeastAsManyEnemiesAsTheOneBefore) {
    size_t previous = 0;
    for (int level = 1; level <= 20; ++level) {
        EngineRun run;
        run.engine().load_scene(level);
        const size_t n = layout_of(run).enemies.size();
        EXPECT_GE(n, previous) << "level " << level;
        previous = n;
    }
}

TEST(LevelDesigns, TurningHintOfLevel2GoesWhenTheHeroFirstTurnsLeft) {
    EngineRun run;
    run.store().set_int("FirstStart", 1);
    run.store().set_int("Level", 2);
    run.engine().load_scene(2);
    run.frame();
    ASSERT_TRUE(run.world().find("TurnHint"));
    ASSERT_TRUE(run.click("Play"));
    // The hero first turns right, to the nearer enemy.
    run.run_for(1.0);
    EXPECT_TRUE(run.world().find("TurnHint"));
    // A fire ball kills it; the hero turns left to the other one.
    testing_support::SealHand hand(run);
    ASSERT_TRUE(hand.seal(testing_support::k_stroke_up, testing_support::k_stroke_down));
    run.run_for(6.0);
    EXPECT_FALSE(run.world().find("Enemy 2").get<Enemy>());
    EXPECT_TRUE(run.world().find("Enemy 1").get<Enemy>());
    EXPECT_FALSE(run.world().find("TurnHint"));
    EXPECT_GT(run.world().find("Hero").euler_angles().y, 180.0f);
}
