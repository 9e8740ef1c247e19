// Recording of casts: every ray and line cast is kept as it was asked for while a list is set, and
// recording stops when it is unset.

#include "common/physics_world.h"
#include "platform/physics.h"

#include <gtest/gtest.h>

#include <vector>

using platform::CastRecord;
using platform::RaycastHit;
using platform::Vec3;
using testing_support::PhysicsWorld;

namespace {

// Checks that casts made while a list is set land in it as given, and that recording leaves their
// results alone. Each test starts its own world with a ground, hands a vector to record_casts and
// passes nullptr to stop. The vector belongs to the test and must outlive the recording, since
// casts append to it until the unset call.
TEST(PhysicsRecord, KeepsEveryCastAsAskedForWhileSet) {
    PhysicsWorld w;
    testing_support::add_ground(*w.world);
    w.start();
    std::vector<CastRecord> casts;
    w.physics->record_casts(&casts);
    RaycastHit hit;
    w.physics->raycast(Vec3(1, 2, 3), Vec3(0, -2, 0), 5.0f, &hit, 0x5u);
    w.physics->linecast(Vec3(0, 1, 0), Vec3(0, -1, 0));
    w.physics->raycast(Vec3(0, 1, 0), Vec3(0, 0, 0), 1.0f);  // a zero direction still counts as asked
    w.physics->record_casts(nullptr);
    w.physics->raycast(Vec3(0, 1, 0), Vec3(0, -1, 0), 1.0f);

    ASSERT_EQ(casts.size(), 3u);
    EXPECT_FALSE(casts[0].line);
    EXPECT_EQ(casts[0].from, Vec3(1, 2, 3));
    EXPECT_EQ(casts[0].direction, Vec3(0, -2, 0)) << "the direction as given, not normalised";
    EXPECT_EQ(casts[0].distance, 5.0f);
    EXPECT_TRUE(casts[0].with_hit);
    EXPECT_EQ(casts[0].layer_mask, 0x5u);
    EXPECT_TRUE(casts[1].line);
    EXPECT_EQ(casts[1].from, Vec3(0, 1, 0));
    EXPECT_EQ(casts[1].to, Vec3(0, -1, 0));
    EXPECT_FALSE(casts[1].with_hit);
    EXPECT_EQ(casts[1].layer_mask, platform::k_all_layers);
    EXPECT_EQ(casts[2].direction, Vec3(0, 0, 0));
}

// The same downward ray is cast once before a list is set and once while it is. The scene does not
// change and no step runs between them, so exact equality of point and normal is fair. Requiring
// plain_hit to be true keeps two equal misses from passing.
TEST(PhysicsRecord, RecordingChangesNoResult) {
    PhysicsWorld w;
    testing_support::add_ground(*w.world);
    w.start();
    RaycastHit plain;
    const bool plain_hit = w.physics->raycast(Vec3(0.3f, 1, 0), Vec3(0, -1, 0), 2.0f, &plain);
    std::vector<CastRecord> casts;
    w.physics->record_casts(&casts);
    RaycastHit recorded;
    const bool recorded_hit = w.physics->raycast(Vec3(0.3f, 1, 0), Vec3(0, -1, 0), 2.0f, &recorded);
    w.physics->record_casts(nullptr);
    EXPECT_TRUE(plain_hit);
    EXPECT_EQ(recorded_hit, plain_hit);
    EXPECT_EQ(recorded.point, plain.point);
    EXPECT_EQ(recorded.normal, plain.normal);
}

}  // namespace
