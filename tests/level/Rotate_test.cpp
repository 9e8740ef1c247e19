// The constant spin about the object's own axes.

#include "common/spell_world.h"

#include "level/Rotate.h"

#include <gtest/gtest.h>

#include <vector>

using platform::ObjectRef;
using platform::Vec3;
using testing_support::SpellWorld;

namespace {

void expect_near(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-3);
    EXPECT_NEAR(a.y, b.y, 1e-3);
    EXPECT_NEAR(a.z, b.z, 1e-3);
}

}  // namespace

TEST(Rotate, SpinsByItsVectorPerSecondAboutItsOwnAxes) {
    struct Case {
        const char* name;
        Vec3 start;  // Euler degrees
        Vec3 spin;   // degrees per second
        double seconds;
        Vec3 forward;  // world forward afterwards
        Vec3 up;
    };
    const std::vector<Case> cases = {
        {"yaw a quarter turn", Vec3(0.0f), Vec3(0.0f, 90.0f, 0.0f), 1.0, Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {"still", Vec3(0.0f, 30.0f, 0.0f), Vec3(0.0f), 1.0, Vec3(0.5f, 0, 0.8660254f), Vec3(0, 1, 0)},
        // Turned right first, the object's own x axis is the world's -z: pitching about it tips it down.
        {"pitch about the turned x axis", Vec3(0.0f, 90.0f, 0.0f), Vec3(45.0f, 0.0f, 0.0f), 2.0, Vec3(0, -1, 0),
         Vec3(1, 0, 0)},
        {"backwards, half a turn", Vec3(0.0f), Vec3(0.0f, -60.0f, 0.0f), 3.0, Vec3(0, 0, -1), Vec3(0, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpellWorld w;
        const ObjectRef o = w.tw.world->create_object("Spinner");
        o.set_euler_angles(c.start);
        o.add<Rotate>()->RotVector3 = c.spin;
        w.frames(static_cast<int>(c.seconds * 60.0 + 0.5));
        expect_near(o.forward(), c.forward);
        expect_near(o.up(), c.up);
    }
}
