// The earth spikes on a hand-built level: whom they kill, what they log, where the spikes stand.

#include "common/spell_world.h"

#include "level/EarthSpikes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::ObjectRef;
using platform::Vec3;
using testing_support::SpellWorld;

namespace {

constexpr double k_dt = 1.0 / 60.0;

// A level with the earth spikes whose spike effect stands 5 units up in its own file.
struct SpikesLevel : SpellWorld {
    platform::AssetRef<platform::Template> spell;
    SpikesLevel() {
        make_template("RaisedSpikes", {{"name", "Spikes"},
                                       {"position", {0.0f, 5.0f, 0.0f}},
                                       {"components", {{{"type", "Lifetime"}, {"seconds", 1.0f}}}}});
        spell = this->SpellWorld::spell("EarthSpikes", "EarthSpikes", {{"EffectSpikes", "templates/RaisedSpikes.json"}});
    }
};

}  // namespace

TEST(EarthSpikes, KillHypnotisedEnemiesAndLogEveryNameAlsoOfOneThatHasReachedTheHero) {
    SpikesLevel w;
    // Reaches the hero in the first frame after Play, so its death is refused from then on.
    const ObjectRef runner = w.add_enemy(Vec3(0.0f, 0.0f, 4.0f), 60.0f, "Runner");
    const ObjectRef sleeper = w.add_enemy(Vec3(5.0f, 0.0f, 10.0f), 4.0f, "Sleeper");
    const ObjectRef plain = w.add_enemy(Vec3(-5.0f, 0.0f, 12.0f), 0.0f, "Plain");
    const ObjectRef distant = w.add_enemy(Vec3(0.0f, 0.0f, 50.0f), 4.0f, "Distant");
    w.begin();
    w.play();
    w.frame();
    sleeper.get<Enemy>()->Hypno();
    ASSERT_TRUE(w.hero.get<Controll>() && !w.controll().enabled());  // the runner has reached the hero

    w.cast(w.spell);
    w.frames(static_cast<int>(1.25 / k_dt));

    EXPECT_EQ(w.tw.log.lines(), (std::vector<std::string>{"Runner", "Sleeper", "Plain"}));
    EXPECT_EQ(w.spawns_of("Spikes"), (std::vector<std::string>{"Runner", "Sleeper", "Plain"}));
    for (ObjectRef e : {runner, sleeper, plain}) {
        const std::vector<ObjectRef> spikes = SpellWorld::children_named(e, "Spikes");
        ASSERT_EQ(spikes.size(), 1u) << e.name();
        EXPECT_EQ(spikes[0].local_position(), Vec3(0.0f)) << e.name();
    }
    EXPECT_TRUE(SpellWorld::alive(runner));
    EXPECT_EQ(runner.tag(), "Enemy");
    EXPECT_FALSE(SpellWorld::alive(sleeper));
    EXPECT_EQ(sleeper.tag(), "Untagged");
    EXPECT_FALSE(SpellWorld::alive(plain));
    EXPECT_TRUE(SpellWorld::alive(distant));
    EXPECT_EQ(w.game().enemyCount, 2);
}

TEST(EarthSpikes, StayUnderTheSpellAnchorForTheirWholeLife) {
    SpikesLevel w;
    w.add_enemy(Vec3(0.0f, 0.0f, 10.0f), 0.0f);
    w.begin();
    w.play();
    const ObjectRef spell = w.cast(w.spell);
    for (int i = 0; i < static_cast<int>(5.9 / k_dt); ++i) {
        w.frame();
        ASSERT_EQ(spell.parent(), w.magic_resp);
    }
}
