// The twenty shipped level designs: far enemies are reached through waypoints, the levels grow and
// never get much easier from one to the next, each has its own layout, and the turning hint of level 2
// goes when the hero first turns left.

#include "common/engine_run.h"
#include "common/seal_hand.h"

#include "level/Enemy.h"
#include "level/Point.h"

#include "platform/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

using platform::ObjectRef;
using platform::Vec3;
using testing_support::EngineRun;

namespace {

constexpr float k_near = 30.0f;   // enemies nearer than this run at the hero
constexpr float k_reach = 3.5f;   // an enemy this near kills the hero
constexpr float k_walk = 17.0f;   // the hero's walk to a waypoint, units per second
constexpr float k_arrive = 0.3f;  // the walk ends this near the waypoint
constexpr float k_dt = 1.0f / 60.0f;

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

// A level played on paper from its scene file: every enemy that comes near dies, then each waypoint
// whose list is all dead walks the hero on, and the enemies that come near on the walk run at it.
struct PaperPlay {
    // Seconds from Play, then from each arrival at a waypoint, until the first enemy that came near
    // would reach the hero if nothing stopped it: the time the player has for the next seal.
    std::vector<float> breathing;
    std::set<platform::Handle> reached;  // enemies that came near
    std::vector<ObjectRef> opened;       // waypoints in the order they took the hero on
    std::vector<std::string> problems;   // waypoints with an empty list

    float shortest() const { return *std::min_element(breathing.begin(), breathing.end()); }
};

PaperPlay play_on_paper(const Layout& l) {
    PaperPlay play;
    std::map<platform::Handle, Vec3> at;  // enemy positions, moved on the walks
    for (ObjectRef e : l.enemies) at[e.handle()] = e.position();
    Vec3 hero = l.hero;

    // Enemies that come near now start running; the breathing time is the soonest arrival among them.
    std::set<platform::Handle> running;
    auto come_near = [&] {
        for (ObjectRef e : l.enemies) {
            if (!play.reached.contains(e.handle()) && platform::distance(at[e.handle()], hero) < k_near) {
                play.reached.insert(e.handle());
                running.insert(e.handle());
            }
        }
    };
    auto breathing_time = [&] {
        float soonest = std::numeric_limits<float>::infinity();
        for (ObjectRef e : l.enemies) {
            if (!running.contains(e.handle())) continue;
            soonest = std::min(soonest, (platform::distance(at[e.handle()], hero) - k_reach) / e.get<Enemy>()->Speed);
        }
        return soonest;
    };

    come_near();
    play.breathing.push_back(breathing_time());
    std::set<platform::Handle> used;
    for (bool moved = true; moved;) {
        moved = false;
        for (ObjectRef p : l.waypoints) {
            if (used.contains(p.handle())) continue;
            const std::vector<ObjectRef>& list = p.get<Point>()->Enemys;
            const bool open = std::all_of(list.begin(), list.end(), [&](ObjectRef e) {
                return play.reached.contains(e.handle());
            });
            if (!open) continue;
            if (list.empty()) play.problems.push_back(p.name() + " lists no enemy");
            used.insert(p.handle());
            play.opened.push_back(p);
            moved = true;
            // Everything that ran so far is dead; the walk, frame by frame.
            running.clear();
            const Vec3 target = p.position();
            while (platform::distance(hero, target) >= k_arrive) {
                come_near();
                hero = platform::move_towards(hero, target, k_walk * k_dt);
                for (ObjectRef e : l.enemies) {
                    if (running.contains(e.handle())) {
                        at[e.handle()] = platform::move_towards(at[e.handle()], hero, e.get<Enemy>()->Speed * k_dt);
                    }
                }
            }
            come_near();
            play.breathing.push_back(breathing_time());
        }
    }
    return play;
}

PaperPlay play_level_on_paper(int level) {
    EngineRun run;
    run.engine().load_scene(level);
    return play_on_paper(layout_of(run));
}

}  // namespace

TEST(LevelDesigns, EveryEnemyIsNearAtTheStartOrNearAWaypointThatOpensAfterTheEnemiesBeforeIt) {
    for (int level = 1; level <= 20; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        EngineRun run;
        run.engine().load_scene(level);
        const Layout l = layout_of(run);
        ASSERT_FALSE(l.enemies.empty());
        const PaperPlay play = play_on_paper(l);
        for (const std::string& p : play.problems) ADD_FAILURE() << p;
        for (ObjectRef e : l.enemies) EXPECT_TRUE(play.reached.contains(e.handle())) << e.name() << " is never reached";
        EXPECT_EQ(play.opened.size(), l.waypoints.size()) << "a waypoint never opens";
    }
}

// Difficulty is the breathing time: from Play, and after each waypoint walk, until the first enemy
// arrives. A level may give at most a tenth more of it than the level before, both at the start and at
// its tightest moment; every moment leaves time for a seal; and the last level is far tighter than the
// first.
TEST(LevelDesigns, TheTimeBeforeTheFirstArrivalNeverGrowsMuchFromOneLevelToTheNext) {
    constexpr float k_easing = 1.1f;
    constexpr float k_seal_time = 3.0f;
    std::vector<PaperPlay> plays;
    for (int level = 1; level <= 20; ++level) plays.push_back(play_level_on_paper(level));
    for (size_t i = 0; i < plays.size(); ++i) {
        const int level = static_cast<int>(i) + 1;
        SCOPED_TRACE("level " + std::to_string(level));
        ASSERT_EQ(plays[i].breathing.size(), plays[i].opened.size() + 1);
        for (float t : plays[i].breathing) EXPECT_GE(t, k_seal_time);
        if (i == 0) continue;
        EXPECT_LE(plays[i].breathing.front(), plays[i - 1].breathing.front() * k_easing)
            << "from Play: " << plays[i].breathing.front() << " s after " << plays[i - 1].breathing.front() << " s";
        EXPECT_LE(plays[i].shortest(), plays[i - 1].shortest() * k_easing)
            << "tightest: " << plays[i].shortest() << " s after " << plays[i - 1].shortest() << " s";
    }
    EXPECT_LT(plays.back().shortest(), plays.front().shortest() / 4.0f);
}

// Positions of a level's enemies and waypoints on the ground.
std::vector<Vec3> layout_points(int level) {
    EngineRun run;
    run.engine().load_scene(level);
    const Layout l = layout_of(run);
    std::vector<Vec3> out;
    for (ObjectRef o : l.enemies) out.push_back(o.position());
    for (ObjectRef o : l.waypoints) out.push_back(o.position());
    return out;
}

// How far apart two layouts are: the mean distance from each point of one to the nearest point of the
// other, both ways. Moving every enemy by 1 % of its distance gives about 0.2.
float layout_distance(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    auto mean_nearest = [](const std::vector<Vec3>& from, const std::vector<Vec3>& to) {
        float sum = 0.0f;
        for (Vec3 p : from) {
            float nearest = std::numeric_limits<float>::infinity();
            for (Vec3 q : to) nearest = std::min(nearest, platform::distance(p, q));
            sum += nearest;
        }
        return sum / static_cast<float>(from.size());
    };
    return (mean_nearest(a, b) + mean_nearest(b, a)) / 2.0f;
}

TEST(LevelDesigns, EveryLevelHasALayoutOfItsOwn) {
    constexpr float k_apart = 2.0f;
    std::vector<std::vector<Vec3>> layouts;
    for (int level = 1; level <= 20; ++level) layouts.push_back(layout_points(level));
    for (size_t i = 0; i < layouts.size(); ++i) {
        for (size_t j = i + 1; j < layouts.size(); ++j) {
            EXPECT_GE(layout_distance(layouts[i], layouts[j]), k_apart)
                << "levels " << i + 1 << " and " << j + 1 << " are near-copies";
        }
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
