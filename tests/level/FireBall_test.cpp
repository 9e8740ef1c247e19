// The fire ball: its hold on the anchor, its flight, and its end at the first contact.

#include "common/spell_world.h"

#include "level/FireBall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using platform::AssetRef;
using platform::ObjectRef;
using platform::Template;
using platform::Vec3;
using testing_support::SpellWorld;
using testing_support::first_frame_past;

namespace {

constexpr double k_dt = 1.0 / 60.0;

// Only the speed varies between tests. The two effect templates are what later show up as the
// "Hit" and "Explosion" spawns.
AssetRef<Template> fire_ball(SpellWorld& w, float speed) {
    return w.spell("FireBall", "FireBall",
                   {{"speed", speed}, {"effectEnemy", "templates/Hit.json"}, {"effectSelf", "templates/Explosion.json"}},
                   {{"position", {0, 0, 1}}});
}

void expect_near(Vec3 a, Vec3 b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace

TEST(FireBall, RidesOnTheAnchorFor1_5SecondsThenFliesOnReachingFullSpeedAbout1_43SecondsLater) {
    SpellWorld w;
    const ObjectRef ball = w.cast(fire_ball(w, 30.0f));
    // The number of the first frame whose time exceeds 1.5 s. The two runs below add up to one
    // frame less, whatever the rounding: 91 would give 45 + 45 = 90, so the ball is still held
    // when checked.
    const int leave_frame = first_frame_past(1.5f, k_dt);

    // Held: it turns with the hero.
    w.frames(leave_frame / 2);
    // A yaw of 90 degrees swings the held point from (0, 1, 2) to (2, 1, 0), so the flight that
    // follows runs along +x.
    w.hero.set_euler_angles(Vec3(0.0f, 90.0f, 0.0f));
    w.frames(leave_frame - leave_frame / 2 - 1);
    EXPECT_EQ(ball.parent(), w.magic_resp);
    expect_near(ball.position(), Vec3(2.0f, 1.0f, 0.0f));

    // Leaves in the first frame past 1.5 s, along the way it faced then; the hero turning back does
    // not change its course.
    w.frame();
    EXPECT_FALSE(ball.parent());
    w.hero.set_euler_angles(Vec3(0.0f, 0.0f, 0.0f));
    // The leaving frame already moves the ball, so its step is measured from the held x of 2 and
    // becomes steps[0].
    std::vector<float> steps{ball.position().x - 2.0f};
    for (int i = 0; i < 150; ++i) {
        const float before = ball.position().x;
        w.frame();
        steps.push_back(ball.position().x - before);
        EXPECT_NEAR(ball.position().z, 0.0f, 1e-4);
    }
    const float full = 30.0f * static_cast<float>(k_dt);
    // Full speed is 30 / 60 = 0.5 a frame. The first step is 0.5 * 0.7 / 60, about 0.0058, which
    // fits a speed share growing by 0.7 a second from zero.
    EXPECT_NEAR(steps[0], full * 0.7f * static_cast<float>(k_dt), 1e-5);
    // Stays -1 if full speed is never reached, and the assertion below then stops the test before
    // the index is used as a time.
    int full_from = -1;
    for (size_t i = 0; i < steps.size() && full_from < 0; ++i) {
        if (std::abs(steps[i] - full) < 1e-5f) full_from = static_cast<int>(i);
    }
    ASSERT_GE(full_from, 0);
    // At 0.7 a second the full share takes 1 / 0.7 = 1.43 s, about 86 frames, well inside the 150
    // recorded.
    EXPECT_NEAR(full_from * k_dt, 1.0 / 0.7, 2.0 * k_dt);
    EXPECT_TRUE(ball);
}

TEST(FireBall, WithSpeedZeroItStaysWhereItWasLet) {
    SpellWorld w;
    const ObjectRef ball = w.cast(fire_ball(w, 0.0f));
    // Twice the hold time, so the ball has been let go and has had about 1.5 s in which it could
    // have moved.
    w.frames(static_cast<int>(3.0 / k_dt));
    EXPECT_FALSE(ball.parent());
    expect_near(ball.position(), Vec3(0.0f, 1.0f, 2.0f));
}

TEST(FireBall, EndsAtItsFirstContactWithAnythingHeldOrFlying) {
    struct Case {
        const char* name;
        double when;    // seconds after the cast
        bool enemy;     // touches an enemy, or a rock
        bool far;       // the enemy is far away ("HideEnemy")
    };
    const std::vector<Case> cases = {
        {"an enemy in flight", 2.0, true, false},
        {"a far enemy in flight", 2.0, true, true},
        {"a rock in flight", 2.0, false, false},
        {"an enemy during the hold", 0.5, true, false},
        {"a rock during the hold", 0.5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpellWorld w;
        // Either distance is well beyond the ball's reach by 2 s, so the only contact is the one
        // made by hand below.
        const ObjectRef enemy = w.add_enemy(Vec3(0.0f, 0.0f, c.far ? 40.0f : 20.0f), 0.0f, "Target");
        const ObjectRef rock = w.tw.world->create_object("Rock");
        w.begin();
        w.play();
        const ObjectRef ball = w.cast(fire_ball(w, 10.0f));
        w.frames(static_cast<int>(c.when / k_dt));
        // Position and rotation are read before the contact, because the ball is gone by the time
        // the explosion is compared with them.
        const Vec3 where = ball.position();
        const platform::Quat facing = ball.rotation();
        ball.get<FireBall>()->on_trigger_enter(SpellWorld::contact_with(c.enemy ? enemy : rock));
        w.frame();

        EXPECT_FALSE(ball);
        // The explosion stands where the fire ball was, at the root, turned as it was.
        const std::vector<ObjectRef> explosions = w.roots_named("Explosion");
        ASSERT_EQ(explosions.size(), 1u);
        expect_near(explosions[0].position(), where);
        EXPECT_LT(platform::angle(explosions[0].rotation(), facing), 0.01f);
        EXPECT_EQ(w.spawns_of("Explosion"), std::vector<std::string>{""});
        // A rock ends the ball with the explosion alone; the hit effect and the kill need an
        // enemy.
        EXPECT_EQ(w.spawns_of("Hit"), c.enemy ? std::vector<std::string>{"Target"} : std::vector<std::string>{});
        EXPECT_EQ(SpellWorld::alive(enemy), !c.enemy);
    }
}

TEST(FireBall, DoEffectExplodesWithoutAKill) {
    SpellWorld w;
    const ObjectRef enemy = w.add_enemy(Vec3(0.0f, 0.0f, 10.0f), 0.0f, "Target");
    w.begin();
    w.play();
    const ObjectRef ball = w.cast(fire_ball(w, 10.0f));
    w.frame();
    ball.get<FireBall>()->DoEffect(enemy);
    // A contact in the same frame, before the fire ball is gone, changes nothing.
    ball.get<FireBall>()->on_trigger_enter(SpellWorld::contact_with(enemy));
    w.frame();
    EXPECT_FALSE(ball);
    EXPECT_EQ(w.spawns_of("Explosion"), std::vector<std::string>{""});
    EXPECT_EQ(w.spawns_of("Hit"), std::vector<std::string>{"Target"});
    EXPECT_TRUE(SpellWorld::alive(enemy));
    EXPECT_EQ(w.game().enemyCount, 1);
}
