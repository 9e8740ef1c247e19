// The lightning wall: where it starts, how it travels, and whom it kills.

#include "common/spell_world.h"

#include "level/Lightning1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using platform::AssetRef;
using platform::ObjectRef;
using platform::Template;
using platform::Vec3;
using testing_support::SpellWorld;

namespace {

constexpr double k_dt = 1.0 / 60.0;

// A lightning spell whose wall sits 2 units ahead of the spell object, turned, in its own file.
AssetRef<Template> lightning(SpellWorld& w, float speed) {
    // The offsets of the spell and its wall, and the wall's three rotation angles, are all there
    // to be overridden. The first test expects the wall at the hero's position with the hero's yaw
    // alone, so a leftover from the template would show.
    return w.spell("Lightning", "Lightning1",
                   {{"LightningWall", "Lightning/Wall"}, {"speed", speed}, {"effectEnemy", "templates/Hit.json"}},
                   {{"position", {0.5f, 0.0f, 0.5f}},
                    {"children", {{{"name", "Wall"}, {"position", {0, 0, 2}}, {"rotation", {20, 40, 10}}}}}});
}

// Compares axis by axis without wrapping angles, so a yaw read back as 360 would not match an
// expected 0.
void expect_near(Vec3 a, Vec3 b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Yaw 0 points along +z and 90 along +x; 30 degrees gives about (0.5, 0, 0.866).
Vec3 yaw_direction(float degrees) {
    return Vec3(std::sin(degrees * platform::k_deg_to_rad), 0.0f, std::cos(degrees * platform::k_deg_to_rad));
}

}  // namespace

TEST(Lightning1, LeavesTheAnchorAtOnceAndTravelsFromTheHeroAlongItsYaw) {
    // Speed 0 checks the placement by itself. At speed 12 the wall has already moved 12/60 = 0.2
    // units when the first frame ends.
    for (float speed : {0.0f, 12.0f}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        SpellWorld w;
        w.hero.set_position(Vec3(2.0f, 0.0f, 3.0f));
        w.hero.set_euler_angles(Vec3(10.0f, 30.0f, 0.0f));  // pitched a little: only the yaw counts
        const ObjectRef spell = w.cast(lightning(w, speed));
        const ObjectRef wall = spell.find_child("Wall");

        w.frame();
        EXPECT_FALSE(spell.parent());
        expect_near(wall.euler_angles(), Vec3(0.0f, 30.0f, 0.0f));
        expect_near(wall.position(), w.hero.position() + yaw_direction(30.0f) * (speed * static_cast<float>(k_dt)));

        // The hero turns away and walks off; the wall goes on straight.
        w.hero.set_euler_angles(Vec3(0.0f, 200.0f, 0.0f));
        w.hero.set_position(Vec3(-5.0f, 0.0f, 0.0f));
        w.frames(59);
        // With the first frame this makes 60, one second of travel, so the distance equals the
        // speed: at 12 the wall ends near (8, 0, 13.39). The start is written out because the hero
        // has moved since, and the tolerance is wider for the rounding added up over 60 steps.
        expect_near(wall.position(), Vec3(2.0f, 0.0f, 3.0f) + yaw_direction(30.0f) * speed, 1e-2f);
        expect_near(wall.euler_angles(), Vec3(0.0f, 30.0f, 0.0f));
    }
}

TEST(Lightning1, KillsEveryEnemyItTouchesAndLeavesAHitEffectOnEach) {
    SpellWorld w;
    const ObjectRef a = w.add_enemy(Vec3(0.0f, 0.0f, 10.0f), 0.0f, "A");
    const ObjectRef b = w.add_enemy(Vec3(0.0f, 0.0f, 35.0f), 0.0f, "B");
    const ObjectRef rock = w.tw.world->create_object("Rock");
    w.begin();
    w.play();
    const ObjectRef spell = w.cast(lightning(w, 20.0f));
    w.frame();
    auto c = spell.get<Lightning1>();
    // The contacts are handed over directly, so the result does not depend on the wall's path. The
    // rock comes first: an effect left on it would appear in the list of hits below.
    c->on_trigger_enter(SpellWorld::contact_with(rock));
    c->on_trigger_enter(SpellWorld::contact_with(a));
    w.frames(30);
    // Half a second after the first kill the same wall must still be able to kill.
    c->on_trigger_enter(SpellWorld::contact_with(b));
    w.frame();
    EXPECT_FALSE(SpellWorld::alive(a));
    EXPECT_FALSE(SpellWorld::alive(b));
    // The names are compared in spawn order, one hit for each enemy.
    EXPECT_EQ(w.spawns_of("Hit"), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(spell);
    EXPECT_EQ(w.game().enemyCount, 0);
}
