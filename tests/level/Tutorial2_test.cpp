// The turning hint: it goes once the hero's yaw is past 340 degrees, and only while it is shown.

#include "common/spell_world.h"

#include "level/Tutorial2.h"

#include <gtest/gtest.h>

#include <vector>

using platform::ObjectRef;
using platform::Vec3;
using testing_support::SpellWorld;

TEST(Tutorial2, GoesInTheFirstFrameTheHeroYawIsAbove340) {
    struct Case {
        float yaw;
        bool removed;
    };
    const std::vector<Case> cases = {{341.0f, true}, {340.0f, false}, {0.0f, false}, {180.0f, false},
                                     {359.5f, true}, {-15.0f, true},  {20.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw);
        SpellWorld w;
        w.hero.set_euler_angles(Vec3(0.0f, c.yaw, 0.0f));
        const ObjectRef hint = w.tw.world->create_object("Hint");
        hint.add<Tutorial2>();
        w.frame();
        EXPECT_EQ(!hint, c.removed);
        w.frames(30);
        EXPECT_EQ(!hint, c.removed);
    }
}

TEST(Tutorial2, GoesOnceTheHeroHasTurnedFarEnoughWhileTheHintIsShown) {
    SpellWorld w;
    const ObjectRef hint = w.tw.world->create_object("Hint");
    hint.add<Tutorial2>();
    hint.set_active(false);
    w.hero.set_euler_angles(Vec3(0.0f, 350.0f, 0.0f));
    w.frames(10);
    EXPECT_TRUE(hint);  // hidden: the hint does not run

    w.hero.set_euler_angles(Vec3(0.0f, 300.0f, 0.0f));
    hint.set_active(true);
    w.frames(10);
    EXPECT_TRUE(hint);
    // The hero turns right a degree a frame, up to 340 and past it.
    float yaw = 300.0f;
    while (hint && yaw < 350.0f) {
        yaw += 1.0f;
        w.hero.set_euler_angles(Vec3(0.0f, yaw, 0.0f));
        w.frame();
    }
    EXPECT_FALSE(hint);
    EXPECT_EQ(yaw, 341.0f);
}
