// Follow keeps its object at a world offset from its target.

#include "common/test_world.h"
#include "platform/follow.h"

#include <gtest/gtest.h>

namespace {

using platform::ObjectRef;
using platform::Vec3;

TEST(Follow, KeepsTheWorldOffsetWhateverTheTargetsTurn) {
    testing_support::TestWorld tw;
    tw.types.add<platform::Follow>("Follow");
    ObjectRef player = tw.world->create_object("Player");
    ObjectRef camera = tw.world->create_object("Camera");
    camera.set_euler_angles({15, 0, 0});
    auto follow = camera.add<platform::Follow>();
    follow->target = player;
    follow->offset = {0, 3.5f, -7};
    tw.frames(1);
    EXPECT_EQ(camera.position(), Vec3(0, 3.5f, -7));
    player.set_position({4, 1, 9});
    player.set_euler_angles({0, 90, 0});
    tw.frames(1);
    EXPECT_EQ(camera.position(), Vec3(4, 4.5f, 2));
    EXPECT_NEAR(camera.euler_angles().x, 15.0f, 1e-3f);  // its own turn is left alone
    EXPECT_NEAR(camera.euler_angles().y, 0.0f, 1e-3f);
    // A target that is gone leaves the follower where it is.
    tw.world->destroy_immediate(player);
    tw.frames(1);
    EXPECT_EQ(camera.position(), Vec3(4, 4.5f, 2));
}

TEST(Follow, SmoothingClosesTheGapAtItsRate) {
    testing_support::TestWorld tw;
    tw.types.add<platform::Follow>("Follow");
    ObjectRef target = tw.world->create_object("Target");
    ObjectRef camera = tw.world->create_object("Camera");
    auto follow = camera.add<platform::Follow>();
    follow->target = target;
    follow->offset = {0, 0, 0};
    follow->smoothing = 2.0f;
    target.set_position({10, 0, 0});
    // A quarter second at rate 2 closes 1 - e^-0.5 of the gap, whether in one frame or in fifteen.
    const float expected = 10.0f * (1.0f - std::exp(-0.5f));
    tw.frames(1, 0.25);
    EXPECT_NEAR(camera.position().x, expected, 1e-4f);
    camera.set_position({0, 0, 0});
    for (int i = 0; i < 15; ++i) tw.frames(1, 0.25 / 15);
    EXPECT_NEAR(camera.position().x, expected, 1e-3f);
}

}  // namespace
