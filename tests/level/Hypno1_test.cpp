// The hypnosis and its head-explosion variant on a hand-built level.

#include "common/spell_world.h"

#include "level/Hypno1.h"
#include "level/delayBoom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::AssetRef;
using platform::ObjectRef;
using platform::Template;
using platform::Vec3;
using testing_support::SpellWorld;

namespace {

// Turns seconds into frame counts, which are cut to whole frames: 1.25 s gives 75 frames and 0.5 s
// gives 30.
constexpr double k_dt = 1.0 / 60.0;

// Both variants run the same component and differ by the Hypno2 flag. The second effect's template
// is filled in even when head is false, so a plain hypnosis without that effect shows the flag at
// work and not an absent template.
AssetRef<Template> hypnosis(SpellWorld& w, bool head, const std::string& second = "templates/HeadBoom.json") {
    return w.spell(head ? "HeadHypnosis" : "Hypnosis", "Hypno1",
                   {{"Hypno2", head}, {"effectHypno", "templates/HypnoRing.json"}, {"effectHypno2", second}});
}

// The size is cast to int so that it compares with plain int literals without mixing signed and
// unsigned.
int writes(const SpellWorld& w, const std::string& parameter) { return static_cast<int>(w.param_writes(parameter).size()); }

}  // namespace

TEST(Hypno1, StopsTheEnemiesAndKillsNone) {
    struct Case {
        const char* name;
        bool head;
        const char* pose;     // animator bool set
        const char* no_pose;  // animator bool left alone
        int second_effects;   // under each enemy
    };
    const std::vector<Case> cases = {
        {"hypnosis", false, "Hypno", "HeadBoom", 0},
        {"head explosion", true, "HeadBoom", "Hypno", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpellWorld w;
        const ObjectRef a = w.add_enemy(Vec3(0.0f, 0.0f, 25.0f), 4.0f, "A");
        const ObjectRef b = w.add_enemy(Vec3(8.0f, 0.0f, 25.0f), 4.0f, "B");
        w.begin();
        w.play();
        w.cast(hypnosis(w, c.head));
        // 75 frames end just after the spell acts at 1.2 s, which is frame 72.
        w.frames(static_cast<int>(1.25 / k_dt));

        for (ObjectRef e : {a, b}) {
            SCOPED_TRACE(e.name());
            const Enemy& enemy = *e.get<Enemy>();
            EXPECT_FALSE(enemy.Started);
            EXPECT_EQ(enemy.Speed, 0.0f);
            EXPECT_TRUE(SpellWorld::enemy_animator(e).get_bool(c.pose));
            EXPECT_FALSE(SpellWorld::enemy_animator(e).get_bool(c.no_pose));
            const std::vector<ObjectRef> rings = SpellWorld::children_named(e, "HypnoRing");
            // Stops the test here when there is no ring, since the next line indexes the first
            // one.
            ASSERT_EQ(rings.size(), 1u);
            EXPECT_EQ(rings[0].local_position(), Vec3(0.0f, 3.0f, 0.0f));
            EXPECT_EQ(static_cast<int>(SpellWorld::children_named(e, "HeadBoom").size()), c.second_effects);
        }
        // Stopped where they stood, alive, still counted and targeted, until the spell has long gone.
        const Vec3 where = a.position();
        // The position was taken after the stop, so an enemy that still crept forward during these
        // 360 frames would no longer match it.
        w.frames(static_cast<int>(6.0 / k_dt));
        EXPECT_EQ(a.position(), where);
        EXPECT_TRUE(SpellWorld::alive(a) && SpellWorld::alive(b));
        EXPECT_EQ(a.tag(), "Enemy");
        EXPECT_EQ(w.game().enemyCount, 2);
        // Either enemy may be the current target; what matters is that a stopped one can still be
        // chosen.
        EXPECT_TRUE(w.controll().targetenemy == a || w.controll().targetenemy == b);
        EXPECT_EQ(writes(w, "Death"), 0);
    }
}

TEST(Hypno1, SecondEffectIsPlacedAsItsTemplateSays) {
    SpellWorld w;
    const ObjectRef e = w.add_enemy(Vec3(0.0f, 0.0f, 10.0f), 0.0f);
    w.begin();
    w.play();
    // The template's name carries the delay in milliseconds: 5.0f goes with HeadBoom_5000, as 1.0f
    // does with HeadBoom_1000 in the next test. Having acted at 1.2 s, the effect is still waiting
    // when it is looked up at 1.25 s.
    w.boom_effect(5.0f);  // 2 units up, explodes late
    w.cast(hypnosis(w, true, "templates/HeadBoom_5000.json"));
    w.frames(static_cast<int>(1.25 / k_dt));
    const std::vector<ObjectRef> booms = SpellWorld::children_named(e, "HeadBoom");
    ASSERT_EQ(booms.size(), 1u);
    // The height of 2 comes from the template; the ring in the test above sits at 3, so a shared
    // fixed offset would show.
    EXPECT_EQ(booms[0].local_position(), Vec3(0.0f, 2.0f, 0.0f));
}

TEST(Hypno1, SecondHeadExplosionAddsASecondEffectAndOnlyTheFirstExplosionKills) {
    SpellWorld w;
    const ObjectRef e = w.add_enemy(Vec3(0.0f, 0.0f, 12.0f), 3.0f, "Target");
    const ObjectRef other = w.add_enemy(Vec3(10.0f, 0.0f, 60.0f), 3.0f, "Other");
    w.begin();
    w.play();
    w.boom_effect(1.0f);
    const AssetRef<Template> spell = hypnosis(w, true, "templates/HeadBoom_1000.json");
    w.cast(spell);
    w.frames(static_cast<int>(0.5 / k_dt));
    w.cast(spell);

    // The first acts at 1.2 s, the second at 1.7 s; both find the enemy alive.
    w.frames(static_cast<int>(1.4 / k_dt));  // 1.9 s
    EXPECT_EQ(SpellWorld::children_named(e, "HeadBoom").size(), 2u);
    EXPECT_TRUE(SpellWorld::alive(e));

    // The first explosion (at 2.2 s) kills; the second (at 2.7 s) spawns its effect and kills nothing.
    w.frames(static_cast<int>(0.5 / k_dt));  // 2.4 s
    EXPECT_FALSE(SpellWorld::alive(e));
    // The dead enemy's object still carries the second effect, which has 0.3 s left to run.
    EXPECT_EQ(SpellWorld::children_named(e, "HeadBoom").size(), 1u);
    w.frames(static_cast<int>(0.5 / k_dt));  // 2.9 s
    EXPECT_EQ(SpellWorld::children_named(e, "HeadBoom").size(), 0u);
    EXPECT_EQ(w.spawns_of("Explosion"), (std::vector<std::string>{"Target", "Target"}));
    EXPECT_EQ(writes(w, "Death"), 1);
    // Two enemies were counted at the start. If the second explosion killed again, the count would
    // fall to 0 although the other enemy lives.
    EXPECT_EQ(w.game().enemyCount, 1);
    EXPECT_TRUE(SpellWorld::alive(other));
}
