// The delayed explosion under an enemy: when it acts, whom it kills, and that it always goes.

#include "common/spell_world.h"

#include "level/delayBoom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::ObjectRef;
using platform::Vec3;
using testing_support::SpellWorld;
using testing_support::first_frame_past;

namespace {

// Length of one frame in seconds. The frame counts below are worked out from it, so it has to
// agree with the step that SpellWorld takes in each frame.
constexpr double k_dt = 1.0 / 60.0;

}  // namespace

// Each delay gets a fresh world. The frames before the acting one must change nothing, and the
// acting frame alone must bring the explosion, the death and the end of the boom object.
TEST(delayBoom, ExplodesInTheFirstFrameItsTimerPassesTheDelayAndKillsItsParent) {
    for (float delay : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "delay " << delay);
        SpellWorld w;
        const ObjectRef e = w.add_enemy(Vec3(0.0f, 0.0f, 10.0f), 0.0f, "Target");
        w.begin();
        w.play();
        const ObjectRef boom = w.spawn(w.boom_effect(delay), e);

        const int acting_frame = first_frame_past(delay, k_dt);
        // Stops one frame short, so that the checks before and after the next single frame pin the
        // action to exactly that frame.
        w.frames(acting_frame - 1);
        EXPECT_TRUE(boom);
        EXPECT_TRUE(w.spawns_of("Explosion").empty());
        EXPECT_TRUE(SpellWorld::alive(e));
        w.frame();
        EXPECT_FALSE(boom);
        EXPECT_EQ(w.spawns_of("Explosion"), std::vector<std::string>{"Target"});
        EXPECT_FALSE(SpellWorld::alive(e));
        // Target was the only enemy, so its death takes the count from 1 to 0.
        EXPECT_EQ(w.game().enemyCount, 0);
    }
}

TEST(delayBoom, UnderAParentThatIsNoLivingEnemyExplodesKillsNothingAndGoes) {
    struct Case {
        const char* name;
        bool enemy;        // the parent is an enemy ...
        bool dead_first;   // ... already killed
        bool reached;      // ... that has reached the hero
    };
    const std::vector<Case> cases = {
        {"dead enemy", true, true, false},
        {"enemy that has reached the hero", true, false, true},
        {"plain object", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpellWorld w;
        ObjectRef parent;
        if (c.enemy) {
            // The reaching enemy starts at 4 units with 60 in place of 10 and 0, so that it has
            // arrived within the two frames run before the boom is spawned.
            parent = w.add_enemy(Vec3(0.0f, 0.0f, c.reached ? 4.0f : 10.0f), c.reached ? 60.0f : 0.0f, "Parent");
        } else {
            parent = w.tw.world->create_object("Parent");
        }
        // A living enemy far from the boom keeps the count above zero, so a wrong kill would have
        // something to lower.
        w.add_enemy(Vec3(0.0f, 0.0f, 60.0f), 0.0f, "Bystander");
        w.begin();
        w.play();
        w.frame();
        if (c.dead_first) parent.get<Enemy>()->DeathNow();
        w.frame();
        // Read after the parent's own death has been counted, so that a second count for the same
        // enemy would show as a difference.
        const int count = w.game().enemyCount;

        const ObjectRef boom = w.spawn(w.boom_effect(0.0f), parent);
        w.frame();
        EXPECT_FALSE(boom);
        EXPECT_EQ(w.spawns_of("Explosion"), std::vector<std::string>{"Parent"});
        EXPECT_EQ(w.game().enemyCount, count);
        // The single write in the dead case comes from the DeathNow call above. The explosion must
        // add none of its own.
        EXPECT_EQ(static_cast<int>(w.param_writes("Death").size()), c.dead_first ? 1 : 0);
    }
}
