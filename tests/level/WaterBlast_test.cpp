// The water blast: it rides on the spell anchor and kills every enemy it touches.

#include "common/spell_world.h"

#include "level/WaterBlast.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::ObjectRef;
using platform::Vec3;
using testing_support::SpellWorld;

TEST(WaterBlast, TurnsWithTheHeroAndKillsEveryEnemyItTouchesDuringItsLife) {
    SpellWorld w;
    const ObjectRef a = w.add_enemy(Vec3(0.0f, 0.0f, 8.0f), 0.0f, "A");
    const ObjectRef b = w.add_enemy(Vec3(8.0f, 0.0f, 0.0f), 0.0f, "B");
    const ObjectRef c = w.add_enemy(Vec3(-8.0f, 0.0f, 0.0f), 0.0f, "C");
    w.begin();
    w.play();
    const ObjectRef spell = w.cast(w.spell("WaterBlast", "WaterBlast", {}, {{"position", {0, 0, 3}}}));
    w.frame();
    auto blast = spell.get<WaterBlast>();
    blast->on_trigger_enter(SpellWorld::contact_with(a));
    w.frames(60);
    // The hero has turned; the blast, 3 units ahead of the anchor, turned with it.
    EXPECT_EQ(spell.parent(), w.magic_resp);
    w.hero.set_euler_angles(Vec3(0.0f, 90.0f, 0.0f));
    EXPECT_NEAR(spell.position().x, 4.0f, 1e-4);
    blast->on_trigger_enter(SpellWorld::contact_with(b));
    w.frames(60);
    blast->on_trigger_enter(SpellWorld::contact_with(c));
    w.frame();
    EXPECT_FALSE(SpellWorld::alive(a));
    EXPECT_FALSE(SpellWorld::alive(b));
    EXPECT_FALSE(SpellWorld::alive(c));
    EXPECT_EQ(w.game().enemyCount, 0);
    EXPECT_TRUE(spell);
}
