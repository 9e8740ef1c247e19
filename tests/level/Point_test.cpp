// The waypoint on a hand-built level: when its list clears, the pause, the walk and the arrival.

#include "common/spell_world.h"

#include "level/Point.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::ObjectRef;
using platform::Vec3;
using testing_support::SpellWorld;
using testing_support::first_frame_past;

namespace {

constexpr double k_dt = 1.0 / 60.0;

struct WaypointLevel : SpellWorld {
    // A waypoint at `position` facing `yaw`, listing `enemies`; its timer starts with the first frame.
    ObjectRef add_waypoint(Vec3 position, float yaw, std::vector<ObjectRef> enemies, const std::string& name = "Point") {
        ObjectRef p = tw.world->create_object(name);
        p.set_position(position);
        p.set_euler_angles(Vec3(0.0f, yaw, 0.0f));
        p.add<Point>()->Enemys = std::move(enemies);
        return p;
    }
    // Frames run by step() in which the casting's WhileMove was called (it rests the hands).
    int while_moves() const { return calls_; }
    // One frame that notices a call of WhileMove: the hands are posed before it and rest after it.
    void step() {
        hands_animator().set_integer("AnimNum", 7);
        frame();
        if (hands_animator().get_integer("AnimNum") == 0) ++calls_;
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) step();
    }

private:
    int calls_ = 0;
};

}  // namespace

TEST(Point, EmptyListClearsInTheFirstFrameAfterOneSecondBeforeOrAfterPlay) {
    for (bool played : {false, true}) {
        SCOPED_TRACE(played ? "after Play" : "before Play");
        WaypointLevel w;
        const ObjectRef p = w.add_waypoint(Vec3(0.0f, 0.0f, 34.0f), 0.0f, {});
        w.begin();  // frame 1
        if (played) w.play();
        const int clear_frame = first_frame_past(1.0f, k_dt);
        w.steps(clear_frame - 2);
        EXPECT_EQ(w.while_moves(), 0);
        EXPECT_EQ(w.controll().StartGame, played);
        w.step();
        EXPECT_EQ(w.while_moves(), 1);
        EXPECT_FALSE(w.controll().StartGame);
        EXPECT_FALSE(w.magic_ui.active_self());
        EXPECT_TRUE(p.get<Point>());
    }
}

TEST(Point, ListClearsOnlyOnceEveryListedEnemyIsDead) {
    struct Case {
        const char* name;
        int second_kill_frame;  // the second enemy is killed (or hypnotised) before this frame; 0: never
        bool hypnotise;
        int clear_frame;        // expected frame of the pause's start; 0: none within 5 s
    };
    const int after_first_second = first_frame_past(1.0f, k_dt);
    const std::vector<Case> cases = {
        {"both die within the first second", 30, false, after_first_second},
        {"the second dies later", 121, false, 121},
        {"the second is only hypnotised", 30, true, 0},
        {"the second lives on far away", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaypointLevel w;
        const ObjectRef a = w.add_enemy(Vec3(0.0f, 0.0f, 10.0f), 0.0f, "A");
        const ObjectRef b = w.add_enemy(Vec3(0.0f, 0.0f, 45.0f), 0.0f, "B");
        w.add_waypoint(Vec3(0.0f, 0.0f, 34.0f), 0.0f, {a, b});
        w.begin();
        w.play();
        int cleared_at = 0;
        for (int frame = 2; frame <= 300 && cleared_at == 0; ++frame) {
            if (frame == 20) a.get<Enemy>()->DeathNow();
            if (frame == c.second_kill_frame) {
                if (c.hypnotise) {
                    b.get<Enemy>()->Hypno();
                } else {
                    b.get<Enemy>()->DeathNow();
                }
            }
            w.step();
            if (w.while_moves() > 0) cleared_at = frame;
        }
        EXPECT_EQ(cleared_at, c.clear_frame);
    }
}

TEST(Point, HeroStandsFor3_4SecondsThenWalksAt17UnitsPerSecondOntoTheWaypoint) {
    WaypointLevel w;
    const ObjectRef p = w.add_waypoint(Vec3(0.0f, 0.0f, 34.0f), 90.0f, {});
    w.begin();
    w.play();
    w.steps(first_frame_past(1.0f, k_dt) - 1);
    ASSERT_EQ(w.while_moves(), 1);

    // The pause: the hero stands until the timer, set back to -2.4, is above 1 again.
    w.steps(first_frame_past(1.0f, k_dt, -2.4f) - 1);
    EXPECT_EQ(w.hero.position(), Vec3(0.0f));
    w.step();
    EXPECT_NEAR(w.hero.position().z, 17.0f * k_dt, 1e-4);

    // 34 units at 17 per second: about 2 s, turning onto the waypoint's rotation meanwhile.
    w.steps(static_cast<int>(1.0 / k_dt) - 1);
    EXPECT_NEAR(w.hero.position().z, 17.0f, 1e-3);
    EXPECT_EQ(w.while_moves(), 1);
    EXPECT_FALSE(w.controll().StartGame);
    int frames_to_arrive = 0;
    while (w.while_moves() == 1 && frames_to_arrive < 120) {
        w.step();
        ++frames_to_arrive;
    }
    // Arrival once closer than 0.3: the last step of 17/60 lands within it a frame early.
    EXPECT_NEAR(frames_to_arrive, 60, 1);
    EXPECT_LT(platform::distance(w.hero.position(), p.position()), 0.3f);
    EXPECT_LT(platform::angle(w.hero.rotation(), p.rotation()), 1.0f);
    EXPECT_TRUE(w.controll().StartGame);
    w.step();
    EXPECT_FALSE(p.get<Point>());
    EXPECT_TRUE(p);

    // Done: nothing more, even when the hero is moved away again.
    w.hero.set_position(Vec3(5.0f, 0.0f, 0.0f));
    w.steps(300);
    EXPECT_EQ(w.hero.position(), Vec3(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(w.while_moves(), 2);
}

TEST(Point, HeroAlreadyWithinReachGetsBothCallsInTheClearingFrameAndStays) {
    WaypointLevel w;
    const ObjectRef p = w.add_waypoint(Vec3(0.0f, 0.0f, 0.25f), 45.0f, {});
    w.begin();
    w.play();
    w.steps(first_frame_past(1.0f, k_dt) - 2);
    EXPECT_TRUE(w.magic_ui.active_self());
    w.step();
    // The pause began (the panel is hidden) and ended (casting runs again) in the same frame.
    EXPECT_EQ(w.while_moves(), 1);
    EXPECT_FALSE(w.magic_ui.active_self());
    EXPECT_TRUE(w.controll().StartGame);
    EXPECT_FALSE(p.get<Point>());
    EXPECT_EQ(w.hero.position(), Vec3(0.0f));
    EXPECT_NEAR(w.hero.euler_angles().y, 0.0f, 1e-3);
    w.steps(300);
    EXPECT_EQ(w.while_moves(), 1);
    EXPECT_EQ(w.hero.position(), Vec3(0.0f));
}

TEST(Point, EachWaypointWaitsForItsOwnList) {
    WaypointLevel w;
    const ObjectRef near = w.add_enemy(Vec3(0.0f, 0.0f, 10.0f), 0.0f, "Near");
    const ObjectRef far = w.add_enemy(Vec3(0.0f, 0.0f, 45.0f), 0.0f, "Far");
    const ObjectRef first = w.add_waypoint(Vec3(0.0f, 0.0f, 20.0f), 0.0f, {near}, "First");
    const ObjectRef second = w.add_waypoint(Vec3(0.0f, 0.0f, 40.0f), 0.0f, {far}, "Second");
    w.begin();
    w.play();
    w.steps(120);
    EXPECT_EQ(w.while_moves(), 0);

    near.get<Enemy>()->DeathNow();
    w.steps(static_cast<int>(5.5 / k_dt));
    EXPECT_NEAR(w.hero.position().z, 20.0f, 0.3f);
    EXPECT_EQ(w.while_moves(), 2);
    EXPECT_FALSE(first.get<Point>());
    EXPECT_TRUE(second.get<Point>());
    // From there the far enemy is near and tagged "Enemy", still alive: the second waypoint waits.
    EXPECT_EQ(far.tag(), "Enemy");

    far.get<Enemy>()->DeathNow();
    w.steps(static_cast<int>(5.0 / k_dt));
    EXPECT_NEAR(w.hero.position().z, 40.0f, 0.3f);
    EXPECT_EQ(w.while_moves(), 4);
    EXPECT_FALSE(second.get<Point>());
}
