// The hero's casting driven through the pointer and the joystick axes, frame by frame.

#include "common/level_world.h"

#include "level/AlphaPingPong.h"
#include "level/Controll.h"
#include "level/DeathEffect.h"

#include "platform/ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using platform::ObjectRef;
using platform::Vec2;
using platform::Vec3;
using testing_support::LevelWorld;
using testing_support::spell_name;

namespace {

// Each straight push stands for one digit of the seal code: up 1, down 2, right 3, left 4.
struct Push {
    float h;
    float v;
    const char* name;
};
const Push k_up{0.0f, 1.0f, "up"};
const Push k_down{0.0f, -1.0f, "down"};
const Push k_right{1.0f, 0.0f, "right"};
const Push k_left{-1.0f, 0.0f, "left"};
// At 0.9 both axes count and their digits add up: up-right gives 1 + 3 = 4, the same as left,
// up-left 1 + 4 = 5, down-right 2 + 3 = 5 and down-left 2 + 4 = 6.
const Push k_up_right{0.9f, 0.9f, "up-right"};
const Push k_up_left{-0.9f, 0.9f, "up-left"};
const Push k_down_right{0.9f, -0.9f, "down-right"};
const Push k_down_left{-0.9f, -0.9f, "down-left"};

// A level whose casting runs (Play pressed). Its one enemy stands far away, so the level goes on.
struct Casting : LevelWorld {
    // The enemy has to be there before begin(), because only enemies tagged at start-up become
    // targets, and play() comes last because strokes are ignored before it.
    explicit Casting(double dt = 1.0 / 60.0) {
        add_enemy(Vec3(0.0f, 0.0f, 60.0f), 0.0f, "Far");
        begin(dt);
        play();
    }
    // This overload hides the base class's stroke(h, v), hence the qualified call.
    void stroke(const Push& p, double dt = 1.0 / 60.0) { LevelWorld::stroke(p.h, p.v, dt); }
    int pose() const { return hands_animator().get_integer("AnimNum"); }
    float roll_of(ObjectRef o) const { return o.local_euler_angles().z; }
    Vec2 visual_position() const { return visual_ui.get<platform::UiRect>()->position; }
};

std::string label(const Push& a, const Push& b) { return std::string(a.name) + " then " + b.name; }

}  // namespace

// The first stroke of a seal sets ten times its digit and the second adds its own, so up then
// right makes 13 and casts spell 6. The table holds the sixteen pairs of straight pushes, then
// diagonals.
TEST(Controll, SealsCastTheirSpellAndPoseTheHands) {
    struct Case {
        Push first;
        Push second;
        int spell;  // 0: none
        int first_pose;
        int seal_pose;
    };
    // Spell and pose vary independently: right followed by up, down or right casts spell 12 each
    // time, yet the hands end in pose 10, 7 and 4.
    const std::vector<Case> cases = {
        {k_up, k_up, 5, 1, 5},          {k_up, k_down, 1, 1, 6},        {k_up, k_right, 6, 1, 7},
        {k_up, k_left, 7, 1, 8},        {k_down, k_up, 2, 2, 9},        {k_down, k_down, 9, 2, 10},
        {k_down, k_right, 10, 2, 11},   {k_down, k_left, 11, 2, 12},    {k_right, k_up, 12, 3, 10},
        {k_right, k_down, 12, 3, 7},    {k_right, k_right, 12, 3, 4},   {k_right, k_left, 4, 3, 11},
        {k_left, k_up, 8, 4, 12},       {k_left, k_down, 9, 4, 3},      {k_left, k_right, 3, 4, 8},
        {k_left, k_left, 10, 4, 1},
        // Up and right adds the digit of left.
        {k_up_right, k_up, 8, 4, 12},   {k_up, k_up_right, 7, 1, 8},    {k_up_right, k_up_right, 10, 4, 1},
        // Any other diagonal gives a digit 5 or 6: no spell, pose 1.
        {k_down_right, k_up, 0, 1, 1},  {k_up_left, k_left, 0, 1, 1},   {k_up, k_down_left, 0, 1, 1},
        {k_left, k_down_right, 0, 4, 1}, {k_down_left, k_down_left, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(label(c.first, c.second));
        Casting level;
        level.stroke(c.first);
        EXPECT_EQ(level.pose(), c.first_pose);
        level.stroke(c.second);
        EXPECT_EQ(level.pose(), c.seal_pose);
        const std::vector<std::string> expected = c.spell == 0 ? std::vector<std::string>{}
                                                               : std::vector<std::string>{spell_name(c.spell)};
        EXPECT_EQ(level.spawned(), expected);
        // Code and stroke count return to 0 even for a pair without a spell, so the next stroke
        // opens a new seal.
        EXPECT_EQ(level.controll().skillcode, 0);
        EXPECT_EQ(level.controll().sealNum, 0);
        // Without a spell casting stays live: the hands rest and the panel shows in the next frame.
        level.frame();
        EXPECT_EQ(level.pose(), c.spell == 0 ? 0 : c.seal_pose);
        EXPECT_EQ(level.magic_ui.active_self(), c.spell == 0);
    }
}

// The gate looks at each axis alone, not at the length of the push: 0.79 on both axes is refused
// because 0.79 squared is 0.624. Once one axis at 0.81 (0.656) opens it, the other needs only to
// be past 0.64.
TEST(Controll, StrokeGateNeedsOneAxisSquaredAbove064AndEveryAxisPast064AddsItsDigit) {
    struct Case {
        float h;
        float v;
        int code;  // seal code after the first stroke; 0: no stroke taken
    };
    // H 0.7 with V 0.81 reads 3 + 1 = 4, so the code is 40; H 0.9 with V 0.6 drops the vertical
    // digit and gives 30.
    const std::vector<Case> cases = {
        {0.79f, 0.79f, 0},   {-0.79f, 0.79f, 0}, {0.81f, 0.0f, 30}, {-0.81f, 0.0f, 40},
        {0.0f, 0.81f, 10},   {0.0f, -0.81f, 20}, {0.7f, 0.81f, 40}, {0.5f, 0.9f, 10},
        {-0.7f, -0.9f, 60},  {0.9f, 0.6f, 30},   {-0.9f, 0.65f, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "H " << c.h << " V " << c.v);
        Casting level;
        level.pointer(true);
        level.stick(c.h, c.v);
        level.frame();
        // A stroke puts an AlphaPingPong on the big arrow. It is counted now because the flash
        // removes itself before the 90 frames below are over.
        EXPECT_EQ(level.count_of<AlphaPingPong>(level.arrow_big), c.code == 0 ? 0 : 1);
        level.frames(90);  // held on for 1.5 s
        EXPECT_EQ(level.controll().skillcode, c.code);
    }
}

// A press is used up by its stroke, not by the pointer going down: two seconds at 0.79 leave it
// open, and the first frame at 0.81 sets 30.
TEST(Controll, WeakPushTakesAStrokeOnceItGrowsPastTheGateInTheSamePress) {
    Casting level;
    level.pointer(true);
    level.stick(0.79f, 0.0f);
    level.frames(120);
    EXPECT_EQ(level.controll().skillcode, 0);
    level.stick(0.81f, 0.0f);
    level.frame();
    EXPECT_EQ(level.controll().skillcode, 30);
}

TEST(Controll, OneStrokePerPress) {
    Casting level;
    level.pointer(true);
    level.stick(0.0f, 1.0f);
    level.frame();
    EXPECT_EQ(level.controll().skillcode, 10);
    // Held on, then pushed elsewhere and back without a release: nothing more.
    level.frames(20);
    // Taken as a second stroke, this push would make the code 13, and the left push below would
    // make it 14, so a code still at 10 shows that both were ignored.
    level.stick(1.0f, 0.0f);
    level.frames(20);
    level.stick(0.0f, 0.0f);
    level.frames(5);
    level.stick(-1.0f, 0.0f);
    level.frames(20);
    EXPECT_EQ(level.controll().skillcode, 10);
    EXPECT_EQ(level.pose(), 1);
    EXPECT_TRUE(level.spawned().empty());
    level.pointer(false);
    level.stick(0.0f, 0.0f);
    level.frame();
    level.stroke(k_right);
    EXPECT_EQ(level.spawned(), std::vector<std::string>{spell_name(6)});
}

// A push sets code and pose at once, but the spell waits for the release. The held second push
// therefore shows code 13 and pose 7 with nothing spawned.
TEST(Controll, SealIsCastAtTheSecondReleaseNotAtThePush) {
    Casting level;
    level.stroke(k_up);
    level.pointer(true);
    level.stick(1.0f, 0.0f);
    level.frames(10);
    EXPECT_TRUE(level.spawned().empty());
    EXPECT_EQ(level.pose(), 7);
    EXPECT_EQ(level.controll().skillcode, 13);
    level.pointer(false);
    level.frame();
    EXPECT_EQ(level.spawned(), std::vector<std::string>{spell_name(6)});
    // Spawned under the anchor with the template's placement relative to it.
    EXPECT_EQ(level.magic_resp.child(0).local_position(), Vec3(0.0f));
    EXPECT_FALSE(level.magic_ui.active_self());
    // The icon is the first of the icons, whatever the spell.
    EXPECT_EQ(level.magic_ico.get<platform::Image>()->sprite, level.controll().MagicIco[0]);
    const auto writes = level.param_writes("AnimNum");
    // The pose is written once per stroke: neither the ten held frames nor the release writes it
    // again.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0]["value"], 1);
    EXPECT_EQ(writes[1]["value"], 7);
}

// A clock at exactly 0 still counts as cooldown, so the twelfth frame is the last closed one and
// casting is live in the thirteenth.
TEST(Controll, CooldownLastsThreeSecondsAndTheFirstLiveFrameRestsTheHands) {
    const double dt = 0.25;  // exact in binary: twelve frames bring the clock from -3 to exactly 0
    Casting level(dt);
    level.stroke(k_up, dt);
    level.stroke(k_right, dt);
    ASSERT_EQ(level.spawned().size(), 1u);
    for (int i = 1; i <= 12; ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i << " after the cast");
        level.frame(dt);
        EXPECT_FALSE(level.magic_ui.active_self());
        EXPECT_EQ(level.pose(), 7);
        // The seal display slides down off the screen.
        EXPECT_FLOAT_EQ(level.visual_position().y, 2500.0f * static_cast<float>(i));
    }
    level.frame(dt);
    EXPECT_TRUE(level.magic_ui.active_self());
    EXPECT_EQ(level.pose(), 0);
    EXPECT_EQ(level.visual_position(), Vec2(0.0f, 0.0f));
    EXPECT_EQ(level.vis1.get<platform::Image>()->color.a, 0.0f);
    EXPECT_EQ(level.vis2.get<platform::Image>()->color.a, 0.0f);
}

// The push takes no stroke while the cooldown runs, but the pointer is still held in the
// thirteenth frame and the stroke is taken there.
TEST(Controll, PushDuringTheCooldownWaitsForTheFirstLiveFrame) {
    const double dt = 0.25;
    Casting level(dt);
    level.stroke(k_up, dt);
    level.stroke(k_right, dt);
    level.pointer(true);
    level.stick(0.0f, 1.0f);
    level.frames(12, dt);
    EXPECT_EQ(level.controll().skillcode, 0);
    EXPECT_EQ(level.count_of<AlphaPingPong>(level.arrow_big), 0);
    level.frame(dt);
    EXPECT_EQ(level.controll().skillcode, 10);
}

// Casting notices a release only while it is on. The press that took the up stroke still counts as
// used after the move, so one more press and release must pass before a stroke is accepted.
TEST(Controll, ReleaseWhileCastingIsOffIsNotSeen) {
    Casting level;
    level.pointer(true);
    level.stick(0.0f, 1.0f);
    level.frame();
    level.controll().WhileMove(true);
    level.pointer(false);
    level.stick(0.0f, 0.0f);
    level.frames(5);
    level.controll().WhileMove(false);
    level.frames(2);
    // The next press takes no stroke; its release clears the press.
    level.stroke(k_right);
    EXPECT_EQ(level.controll().skillcode, 10);
    EXPECT_TRUE(level.spawned().empty());
    level.stroke(k_right);
    EXPECT_EQ(level.spawned(), std::vector<std::string>{spell_name(6)});
}

// A finished seal survives WhileMove, which switches casting off with true and on with false. It
// waits for a release that casting itself sees; the pointer merely being up is not enough.
TEST(Controll, SealCompletedBeforeAMoveIsCastAtTheFirstReleaseAfterIt) {
    Casting level;
    level.stroke(k_up);
    level.pointer(true);
    level.stick(-1.0f, 0.0f);
    level.frame();
    EXPECT_EQ(level.controll().skillcode, 14);
    level.controll().WhileMove(true);
    EXPECT_FALSE(level.magic_ui.active_self());
    EXPECT_EQ(level.pose(), 0);
    level.pointer(false);
    level.stick(0.0f, 0.0f);
    level.frames(30);
    level.controll().WhileMove(false);
    level.frames(30);
    EXPECT_TRUE(level.spawned().empty());
    // This press takes no stroke: the seal in progress is unchanged and goes out at its release.
    level.pointer(true);
    level.stick(0.0f, -1.0f);
    level.frame();
    EXPECT_EQ(level.controll().skillcode, 14);
    level.pointer(false);
    level.frame();
    EXPECT_EQ(level.spawned(), std::vector<std::string>{spell_name(7)});
}

// On a diagonal the horizontal direction overrides the vertical one, so up-right turns the arrow
// to 270 like right, even though its digit is that of left.
TEST(Controll, ArrowsPointAlongTheLastPassingTest) {
    struct Case {
        Push push;
        float angle;
    };
    const std::vector<Case> cases = {
        {k_up, 0.0f},          {k_down, 180.0f},        {k_right, 270.0f},      {k_left, 90.0f},
        {k_up_right, 270.0f},  {k_up_left, 90.0f},      {k_down_right, 270.0f}, {k_down_left, 90.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.push.name);
        Casting level;
        level.stroke(c.push);
        EXPECT_NEAR(level.roll_of(level.vis1), c.angle, 1e-3);
        EXPECT_NEAR(level.roll_of(level.arrow_big), c.angle, 1e-3);
        EXPECT_EQ(level.vis1.get<platform::Image>()->color, (platform::Color{1, 1, 1, 1}));
        EXPECT_EQ(level.vis2.get<platform::Image>()->color, (platform::Color{1, 1, 1, 0}));
        // The second stroke turns the second arrow; the first keeps its direction.
        level.stroke(k_down);
        EXPECT_NEAR(level.roll_of(level.vis2), 180.0f, 1e-3);
        EXPECT_NEAR(level.roll_of(level.vis1), c.angle, 1e-3);
        EXPECT_EQ(level.vis2.get<platform::Image>()->color, (platform::Color{1, 1, 1, 1}));
    }
}

// Candidates are fixed at start-up. after_start runs between begin() and play(), too late for a
// new tag to count.
TEST(Controll, TargetIsTheNearestEnemyTaggedAtStartUp) {
    struct Case {
        const char* name;
        std::function<void(LevelWorld&)> setup;      // before the first frame
        std::function<void(LevelWorld&)> after_start;
        const char* target;  // nullptr: none
    };
    // These objects have a tag but no Enemy component, so nothing retags them by distance and the
    // tag stays as the case gave it.
    auto tagged = [](LevelWorld& l, const char* name, Vec3 at, const char* tag) {
        ObjectRef o = l.tw.world->create_object(name);
        o.set_position(at);
        o.set_tag(tag);
        return o;
    };
    const std::vector<Case> cases = {
        {"tie keeps the first found",
         [&](LevelWorld& l) {
             tagged(l, "A", Vec3(5, 0, 0), "Enemy");
             tagged(l, "B", Vec3(-5, 0, 0), "Enemy");
         },
         nullptr, "A"},
        {"nearest wins",
         [&](LevelWorld& l) {
             tagged(l, "A", Vec3(0, 0, 10), "Enemy");
             tagged(l, "B", Vec3(0, 0, 6), "Enemy");
         },
         nullptr, "B"},
        {"beyond 99990 is never chosen", [&](LevelWorld& l) { tagged(l, "A", Vec3(0, 0, 100000), "Enemy"); },
         nullptr, nullptr},
        {"a far enemy is never chosen",
         [&](LevelWorld& l) {
             tagged(l, "A", Vec3(0, 0, 4), "HideEnemy");
             tagged(l, "B", Vec3(0, 0, 20), "Enemy");
         },
         nullptr, "B"},
        {"tagged only after start-up is never chosen",
         [&](LevelWorld& l) {
             tagged(l, "A", Vec3(0, 0, 4), "Untagged");
             tagged(l, "B", Vec3(0, 0, 20), "Enemy");
         },
         [&](LevelWorld& l) { l.tw.world->find("A").set_tag("Enemy"); }, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelWorld level;
        c.setup(level);
        level.begin();
        if (c.after_start) c.after_start(level);
        level.play();
        level.frames(10);
        const ObjectRef target = level.controll().targetenemy;
        if (c.target == nullptr) {
            EXPECT_FALSE(target);
        } else {
            ASSERT_TRUE(target);
            EXPECT_EQ(target.name(), c.target);
        }
    }
}

// A at 5 is nearer than B at 8, so the hero first turns toward positive x. Losing the target costs
// one frame: that frame only picks B, and the turning starts in the next.
TEST(Controll, HeroTurnsTowardItsTargetAndPicksANewOneWithoutTurningWhenItDies) {
    LevelWorld level;
    ObjectRef a = level.tw.world->create_object("A");
    a.set_position(Vec3(5, 0, 0));
    a.set_tag("Enemy");
    ObjectRef b = level.tw.world->create_object("B");
    b.set_position(Vec3(-8, 0, 0));
    b.set_tag("Enemy");
    level.begin();
    level.play();
    level.frames(60);
    EXPECT_GT(level.hero.forward().x, 0.5f);
    // Removing the tag stands for a death, since a killed enemy is left Untagged.
    a.set_tag("Untagged");
    const platform::Quat before = level.hero.rotation();
    const float facing = level.hero.forward().x;
    level.frame();
    EXPECT_EQ(level.controll().targetenemy, b);
    EXPECT_EQ(level.hero.rotation(), before);
    level.frame();
    EXPECT_LT(level.hero.forward().x, facing);
}

TEST(Controll, DeathActsOnce) {
    LevelWorld level;
    level.add_enemy(Vec3(0.0f, 0.0f, 60.0f), 0.0f, "Far");
    level.begin();
    level.play();
    level.frame();
    level.controll().Death();
    EXPECT_EQ(level.game().timerEnd, 0.1f);
    EXPECT_FALSE(level.game().GameStarted);
    EXPECT_FALSE(level.game().winTemp);
    level.frames(3);
    // The timer has moved on from 0.1 by now, so a second start would show as a step back.
    const float timer = level.game().timerEnd;
    level.controll().Death();
    EXPECT_EQ(level.count_of<DeathEffect>(level.hero), 1);
    EXPECT_EQ(level.game().timerEnd, timer);
    EXPECT_FALSE(level.controll().enabled());
    EXPECT_FALSE(level.controll().StartGame);
    EXPECT_FALSE(level.hands.active_self());
}

// The roll runs at 40 degrees a second, so 70 degrees take 1.75 s, about 105 frames, and the
// DeathEffect then removes itself.
TEST(Controll, DeathRollEndsJustPast70Degrees) {
    const double dt = 1.0 / 60.0;
    LevelWorld level;
    level.begin();
    level.play();
    level.controll().Death();
    int frames = 0;
    // The limit of 1000 frames makes a roll that never ends fail the checks below instead of
    // hanging the test.
    while (level.count_of<DeathEffect>(level.hero) > 0 && frames < 1000) {
        level.frame(dt);
        ++frames;
    }
    const float roll = level.hero.euler_angles().z;
    EXPECT_GT(roll, 70.0f);
    EXPECT_LE(roll, 70.0f + 40.0f * static_cast<float>(dt) + 1e-3f);
    EXPECT_NEAR(frames * dt, 1.75, 2 * dt);
    level.frames(30);
    EXPECT_FLOAT_EQ(level.hero.euler_angles().z, roll);
}

// Play shows the hands within the call, while the panel needs one more frame.
TEST(Controll, StartUpHidesHandsAndPanelUntilPlay) {
    LevelWorld level;
    level.begin();
    EXPECT_FALSE(level.hands.active_self());
    EXPECT_FALSE(level.magic_ui.active_self());
    // Before Play nothing is read.
    level.stroke(0.0f, 1.0f);
    EXPECT_EQ(level.controll().skillcode, 0);
    level.play();
    EXPECT_TRUE(level.hands.active_self());
    level.frame();
    EXPECT_TRUE(level.magic_ui.active_self());
}

// The alpha changes by 2 a second and starts from 0, not from the image's own 0.3, which would
// make the first value 0.55.
TEST(AlphaPingPong, FadesInAndOutOnceAndKeepsTheColour) {
    const double dt = 0.125;  // 0.25 alpha a frame, exact in binary
    LevelWorld level;
    ObjectRef o = level.tw.world->create_object("flash");
    auto image = o.add<platform::Image>();
    image->color = platform::Color{0.2f, 0.4f, 0.6f, 0.3f};
    o.add<AlphaPingPong>();
    // Each bound is held for a second frame, so 1.0 and 0.0 stand twice; ten frames of 0.125 s
    // make a flash of 1.25 s.
    const std::vector<float> alphas = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f};
    for (size_t i = 0; i < alphas.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i + 1);
        EXPECT_EQ(level.count_of<AlphaPingPong>(o), 1);
        level.frame(dt);
        EXPECT_EQ(image->color, (platform::Color{0.2f, 0.4f, 0.6f, alphas[i]}));
    }
    EXPECT_EQ(level.count_of<AlphaPingPong>(o), 0);
}
