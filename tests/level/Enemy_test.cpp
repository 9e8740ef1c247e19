// Enemies: tagging by distance, the run at the hero, the reach, death, hypnosis, and how they meet the
// level controller and the hero.

#include "common/alloc_counter.h"
#include "common/level_world.h"

#include "level/DeathEffect.h"
#include "level/Enemy.h"

#include "platform/physics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

using platform::ObjectRef;
using platform::Vec3;
using testing_support::LevelWorld;

namespace {

// A level with the hero at the origin; enemies carry a box collider as the scenes give them.
struct Fight : LevelWorld {
    Fight() { platform::register_physics_types(tw.types); }
    ObjectRef enemy(Vec3 at, float speed = 2.0f, const std::string& name = "Enemy") {
        ObjectRef e = add_enemy(at, speed, name);
        e.add<platform::BoxCollider>();
        return e;
    }
    // Only for an enemy that still has its component: a killed one loses it, and tests then look
    // at get<Enemy>() itself.
    static Enemy& of(ObjectRef e) { return *e.get<Enemy>(); }
    // The animator sits on the child named Model, so it can still be read on the body after the
    // Enemy component is gone.
    static platform::Animator& model_of(ObjectRef e) { return *e.find_child("Model").get<platform::Animator>(); }
    int writes(const std::string& param) const { return static_cast<int>(param_writes(param).size()); }
};

// Kills a target from its own per-frame work, earlier in the frame than the target's: once, or twice
// (a call and the message, in either order).
class Killer : public platform::Component {
public:
    ObjectRef target;
    bool twice = false;
    bool message_first = false;
    // Acts in one frame only, as the target is cleared at the end. The lookup before the direct
    // call covers an enemy that has already lost its component to the message.
    void update() override {
        if (!target) return;
        if (twice && message_first) target.send_message("DeathNow");
        if (auto e = target.get<Enemy>()) e->DeathNow();
        if (twice && !message_first) target.send_message("DeathNow");
        target = {};
    }
};

}  // namespace

// The bound of 30 itself counts as far: 29.999 gives Enemy, 30 gives HideEnemy. Tagging already
// runs before Play, while the move and the run pose wait for it.
TEST(Enemy, TagsItselfByDistanceFromItsFirstFrame) {
    struct Case {
        float distance;
        const char* tag;
    };
    const std::vector<Case> cases = {
        {30.0f, "HideEnemy"}, {29.999f, "Enemy"}, {45.0f, "HideEnemy"}, {3.0f, "Enemy"}, {0.0f, "Enemy"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance);
        Fight level;
        ObjectRef e = level.enemy(Vec3(0.0f, 0.0f, c.distance));
        level.begin();
        EXPECT_EQ(e.tag(), c.tag);
        // Before Play nothing moves and nothing runs.
        level.frames(30);
        EXPECT_EQ(e.position(), Vec3(0.0f, 0.0f, c.distance));
        EXPECT_EQ(level.writes("Run"), 0);
    }
}

// With a step of 0.5 the three starts end at 3.5, 3.49 and 3.1. Only a distance below 3.5 is a
// reach, so the first runs on for another frame, and 3.6 shows that the distance after the move is
// the one compared.
TEST(Enemy, ReachIsMeasuredAfterTheMoveAndExactly3Point5KeepsRunning) {
    const double dt = 0.25;  // speed 2: a move of exactly 0.5
    struct Case {
        float start;
        bool reached_in_first_frame;
    };
    const std::vector<Case> cases = {{4.0f, false}, {3.99f, true}, {3.6f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start);
        Fight level;
        ObjectRef e = level.enemy(Vec3(0.0f, 0.0f, c.start), 2.0f);
        level.begin(dt);
        level.play();
        level.frame(dt);
        EXPECT_FLOAT_EQ(e.position().z, c.start - 0.5f);
        EXPECT_EQ(Fight::of(e).Started, !c.reached_in_first_frame);
        EXPECT_EQ(Fight::model_of(e).get_bool("Attack"), c.reached_in_first_frame);
        EXPECT_EQ(level.game().GameStarted, !c.reached_in_first_frame);
        if (!c.reached_in_first_frame) {
            level.frame(dt);
            EXPECT_FALSE(Fight::of(e).Started);
            EXPECT_FALSE(level.game().GameStarted);
        }
        EXPECT_FALSE(Fight::model_of(e).get_bool("Run"));
        EXPECT_EQ(level.count_of<DeathEffect>(level.hero), 1);
    }
}

// The turn has to come before the step in the same frame: 4 * 0.25 = 1 unit toward the hero takes
// x from 12 to 11, which a step along the old forward axis would not do.
TEST(Enemy, RunsAtTheHeroAlongItsForwardAxis) {
    const double dt = 0.25;
    Fight level;
    ObjectRef e = level.enemy(Vec3(12.0f, 0.0f, 0.0f), 4.0f);
    e.set_rotation(platform::k_quat_identity);  // facing away; the first running frame turns it
    level.begin(dt);
    level.play();
    level.frame(dt);
    EXPECT_NEAR(e.position().x, 11.0f, 1e-5);
    EXPECT_NEAR(e.forward().x, -1.0f, 1e-5);
    EXPECT_TRUE(Fight::model_of(e).get_bool("Run"));
}

// A step is 3 / 60 = 0.05, so about seven steps would bring the enemy inside 30, and sixty frames
// are ample to show them. The tag holds it back, not Started, which is true by then.
TEST(Enemy, FarEnemyWaitsAfterPlayUntilTheHeroComesNear) {
    Fight level;
    ObjectRef e = level.enemy(Vec3(0.0f, 0.0f, 30.3f), 3.0f);
    level.begin();
    level.play();
    level.frames(60);
    // Tagged before its move: it never takes the step that would bring it inside 30.
    EXPECT_EQ(e.tag(), "HideEnemy");
    EXPECT_FLOAT_EQ(e.position().z, 30.3f);
    EXPECT_TRUE(Fight::of(e).Started);
    // The distance drops to 29.3, and one frame both retags the enemy and moves it.
    level.hero.set_position(Vec3(0.0f, 0.0f, 1.0f));
    level.frame();
    EXPECT_EQ(e.tag(), "Enemy");
    EXPECT_LT(e.position().z, 30.3f);
}

// Run is written when the enemy first sets off. Clearing it by hand during the wait makes a second
// write visible, and none comes when the enemy moves on.
TEST(Enemy, RunIsSetOnceAndNotAgainWhenItResumes) {
    Fight level;
    ObjectRef e = level.enemy(Vec3(0.0f, 0.0f, 20.0f), 1.0f);
    level.begin();
    level.play();
    level.frame();
    ASSERT_TRUE(Fight::model_of(e).get_bool("Run"));
    // The hero steps away (the enemy waits), the run pose is cleared, the hero comes back.
    Fight::model_of(e).set_bool("Run", false);
    level.hero.set_position(Vec3(0.0f, 0.0f, -20.0f));
    level.frames(5);
    EXPECT_EQ(e.tag(), "HideEnemy");
    level.hero.set_position(Vec3(0.0f, 0.0f, 0.0f));
    level.frames(5);
    EXPECT_EQ(e.tag(), "Enemy");
    EXPECT_FALSE(Fight::model_of(e).get_bool("Run"));
}

TEST(Enemy, DeathNowKillsOnceEvenWhenCalledTwiceInAFrame) {
    for (const bool message_first : {false, true}) {
        SCOPED_TRACE(message_first ? "message first" : "call first");
        Fight level;
        level.tw.types.add<Killer>("Killer");
        auto k = level.tw.world->create_object("Killer").add<Killer>();
        ObjectRef e = level.enemy(Vec3(0.0f, 0.0f, 10.0f));
        // A second enemy keeps the level from being won, so GameStarted stays true, and a death
        // counted twice would show as 0 instead of 1.
        level.enemy(Vec3(0.0f, 0.0f, 12.0f), 2.0f, "Other");
        level.begin();
        level.play();
        ASSERT_EQ(level.game().enemyCount, 2);
        k->target = e;
        k->twice = true;
        k->message_first = message_first;
        level.frame();
        EXPECT_EQ(level.game().enemyCount, 1);
        EXPECT_EQ(level.writes("Death"), 1);
        // The body stays: untagged, without its collider and its enemy component, root motion on.
        ASSERT_TRUE(e);
        EXPECT_EQ(e.tag(), "Untagged");
        EXPECT_FALSE(e.get<Enemy>());
        EXPECT_FALSE(e.get<platform::BoxCollider>());
        EXPECT_TRUE(Fight::model_of(e).apply_root_motion);
        EXPECT_FALSE(Fight::model_of(e).get_bool("Hypno"));
        // A message to the body changes nothing.
        e.send_message("DeathNow");
        level.frame();
        EXPECT_EQ(level.game().enemyCount, 1);
        EXPECT_TRUE(level.game().GameStarted);
    }
}

// At 40 units the enemy's own tagging would write HideEnemy. The kill comes earlier in the same
// frame, so Untagged shows that a dead enemy no longer tags itself.
TEST(Enemy, KilledEarlierInAFrameStaysUntagged) {
    Fight level;
    level.tw.types.add<Killer>("Killer");
    auto k = level.tw.world->create_object("Killer").add<Killer>();
    ObjectRef e = level.enemy(Vec3(0.0f, 0.0f, 40.0f));
    level.begin();
    EXPECT_EQ(e.tag(), "HideEnemy");
    k->target = e;
    level.frame();
    EXPECT_EQ(e.tag(), "Untagged");
}

TEST(Enemy, HypnotisedEnemyStopsButStaysAliveAndCounted) {
    for (const bool head_boom : {false, true}) {
        SCOPED_TRACE(head_boom ? "Hypno2" : "Hypno");
        Fight level;
        ObjectRef sleeper = level.enemy(Vec3(0.0f, 0.0f, 10.0f), 2.0f, "Sleeper");
        ObjectRef other = level.enemy(Vec3(0.0f, 0.0f, -10.0f), 2.0f, "Other");
        level.begin();
        level.play();
        level.frame();
        head_boom ? Fight::of(sleeper).Hypno2() : Fight::of(sleeper).Hypno();
        EXPECT_FALSE(Fight::of(sleeper).Started);
        EXPECT_EQ(Fight::of(sleeper).Speed, 0.0f);
        EXPECT_TRUE(Fight::model_of(sleeper).get_bool(head_boom ? "HeadBoom" : "Hypno"));
        const Vec3 at = sleeper.position();
        // With the other one dead, the sleeper is the sole target left, and the count of 1 is its
        // own.
        Fight::of(other).DeathNow();
        level.frames(30);
        EXPECT_EQ(sleeper.position(), at);
        EXPECT_EQ(sleeper.tag(), "Enemy");
        EXPECT_EQ(level.controll().targetenemy, sleeper);
        EXPECT_EQ(level.game().enemyCount, 1);
        EXPECT_TRUE(level.game().GameStarted);
        // Killing it wins the level.
        Fight::of(sleeper).DeathNow();
        level.frame();
        EXPECT_FALSE(level.game().GameStarted);
        EXPECT_TRUE(level.game().winTemp);
    }
}

TEST(Enemy, EnemyThatReachedTheHeroCannotDie) {
    Fight level;
    // One step of 2 / 60 takes it from 3.52 to about 3.487, just inside the reach of 3.5.
    ObjectRef e = level.enemy(Vec3(0.0f, 0.0f, 3.52f), 2.0f);
    level.begin();
    level.play();
    level.frame();
    ASSERT_FALSE(Fight::of(e).Started);
    Fight::of(e).DeathNow();
    e.send_message("DeathNow");
    level.frame();
    // An ASSERT, because the next line dereferences the component.
    ASSERT_TRUE(e.get<Enemy>());
    EXPECT_FALSE(Fight::of(e).Death);
    EXPECT_EQ(e.tag(), "Enemy");
    EXPECT_TRUE(e.get<platform::BoxCollider>());
    EXPECT_EQ(level.game().enemyCount, 1);
    EXPECT_EQ(level.writes("Death"), 0);
}

TEST(Enemy, SecondEnemyReachingTheDeadHeroChangesNothing) {
    Fight level;
    level.enemy(Vec3(0.0f, 0.0f, 3.52f), 2.0f, "First");
    ObjectRef second = level.enemy(Vec3(0.0f, 0.0f, -6.0f), 2.0f, "Second");
    level.begin();
    level.play();
    level.frame();
    const float timer = level.game().timerEnd;
    ASSERT_GT(timer, 0.0f);
    // The second enemy has 2.5 units to go at 2 a second, about 75 frames, so 90 are enough. They
    // also stay short of the hero's 1.75 s roll, after which the DeathEffect counted below would
    // be gone.
    level.frames(90);
    EXPECT_FALSE(Fight::of(second).Started);
    EXPECT_TRUE(Fight::model_of(second).get_bool("Attack"));
    EXPECT_EQ(level.count_of<DeathEffect>(level.hero), 1);
    EXPECT_FALSE(level.game().winTemp);
    // The timer simply runs on by 1.5 s; a second death that acted would have set it back to 0.1.
    EXPECT_NEAR(level.game().timerEnd, timer + 90.0f / 60.0f, 1e-3);
}

TEST(Enemy, WithoutAHeroItKeepsItsSceneTagAndStaysPut) {
    Fight level;
    level.tw.world->destroy_immediate(level.hero);
    ObjectRef e = level.enemy(Vec3(0.0f, 0.0f, 50.0f));
    // Set by hand because Play is not pressed here. Even a started enemy does nothing without a
    // hero; with one at the origin, 50 units would have made it HideEnemy.
    Fight::of(e).Started = true;
    level.begin();
    level.frames(10);
    EXPECT_EQ(e.tag(), "Enemy");
    EXPECT_EQ(e.position(), Vec3(0.0f, 0.0f, 50.0f));
}

TEST(Enemy, RunningFightAllocatesNothingPerFrame) {
    Fight level;
    // At most 10 to the side and 25 ahead make 26.9 units, so these twenty run while the one at 45
    // waits. Each covers about 1.1 units in 130 frames, so none reaches the hero.
    for (int i = 0; i < 20; ++i) {
        const float x = static_cast<float>(i - 10);
        level.enemy(Vec3(x, 0.0f, 25.0f), 0.5f, "Enemy " + std::to_string(i));
    }
    level.enemy(Vec3(0.0f, 0.0f, 45.0f), 0.5f, "Far");
    level.begin();
    level.play();
    // The pointer is held with a push too weak for a stroke: the casting reads its input every frame.
    level.pointer(true);
    level.stick(0.5f, 0.5f);
    // Lets first-time work, such as setting Run, finish before the counting starts.
    level.frames(10);
    testing_support::AllocationCounter allocations;
    level.frames(120);
    // Read before the checks, so that nothing they allocate is counted.
    const long allocated = allocations.count();
    EXPECT_EQ(allocated, 0);
    EXPECT_TRUE(level.game().GameStarted);
}

namespace {

// The look rotation as it was first built: a basis matrix turned into a quaternion, normalised, and
// normalised again when set as the world rotation of a root object.
platform::Quat matrix_look_rotation(Vec3 forward) {
    const Vec3 z = platform::normalize(forward);
    Vec3 x = glm::cross(platform::normalize(platform::k_vec3_up), z);
    x /= platform::magnitude(x);
    const Vec3 y = glm::cross(z, x);
    return glm::normalize(glm::normalize(glm::quat_cast(glm::mat3(x, y, z))));
}

}  // namespace

// The look rotation is computed in closed form now and may differ from the matrix form in the last bit:
// a few hundred enemies from every side, above and below the hero, near and far, slow and fast, reach the
// hero in the same frame and are tagged far in the same frames as with the matrix form, and end where it
// puts them.
TEST(Enemy, ClosedFormLookRotationKeepsTheRunsOutcomes) {
    struct Run {
        Vec3 at;
        float speed = 0.0f;
        int reached = -1;
        bool far = false;
    };
    const int n = 400;
    Fight level;
    std::vector<Run> reference(n);
    std::vector<ObjectRef> enemies;
    uint32_t seed = 12345;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < n; ++i) {
        Run& r = reference[static_cast<size_t>(i)];
        // Every eighth enemy stands on an axis (straight ahead, behind, beside), the others anywhere.
        const float angle = i % 8 == 0 ? 1.5707963f * static_cast<float>((i / 8) % 4) : next(0.0f, 6.2831853f);
        const float radius = i % 5 == 0 ? next(29.8f, 30.3f) : next(3.6f, 30.0f);
        r.at = Vec3(radius * std::sin(angle), i % 3 == 0 ? 0.0f : next(-2.0f, 2.0f), radius * std::cos(angle));
        r.speed = next(0.5f, 8.0f);
        enemies.push_back(level.enemy(r.at, r.speed, "Enemy " + std::to_string(i)));
    }
    level.begin();
    level.play();
    const Vec3 hero_at = level.hero.position();
    for (int frame = 0; frame < 600; ++frame) {
        level.frame();
        const float dt = level.controll().delta_time();
        for (Run& r : reference) {
            if (r.reached >= 0) continue;
            r.far = !(platform::distance(r.at, hero_at) < 30.0f);
            if (r.far) continue;
            r.at += matrix_look_rotation(hero_at - r.at) * Vec3(0.0f, 0.0f, r.speed * dt);
            if (platform::distance(r.at, hero_at) < 3.5f) r.reached = frame;
        }
        for (int i = 0; i < n; ++i) {
            const Run& r = reference[static_cast<size_t>(i)];
            const ObjectRef e = enemies[static_cast<size_t>(i)];
            EXPECT_EQ(Fight::of(e).Started, r.reached < 0) << e.name() << " frame " << frame;
            EXPECT_EQ(e.tag(), r.far ? "HideEnemy" : "Enemy") << e.name() << " frame " << frame;
        }
    }
    int reached = 0;
    for (int i = 0; i < n; ++i) {
        const Run& r = reference[static_cast<size_t>(i)];
        const ObjectRef e = enemies[static_cast<size_t>(i)];
        reached += r.reached >= 0 ? 1 : 0;
        EXPECT_EQ(!Fight::of(e).Started, r.reached >= 0) << e.name();
        EXPECT_LT(platform::distance(e.position(), r.at), 1e-4f) << e.name();
    }
    EXPECT_GT(reached, n / 2);
}
