// The pulse of a button's scale.

#include "common/spell_world.h"

#include "level/ButtonZfix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using platform::ObjectRef;
using platform::Vec3;
using testing_support::SpellWorld;

TEST(ButtonZfix, SwingsBetweenTheStartScaleAndItsMultiple) {
    struct Case {
        const char* name;
        float start;
        float scale;  // as set by the scene
        float speed;
        float low;    // bounds of the swing
        float high;
        double half_period;  // about this many seconds from the bottom to the top
    };
    const std::vector<Case> cases = {
        {"defaults", 1.0f, 0.0f, 0.0f, 1.0f, 1.2f, 0.2 / 0.3},
        {"defaults, start scale 2", 2.0f, 0.0f, 0.0f, 2.0f, 2.4f, 0.4 / 0.3},
        {"own settings", 0.5f, 2.0f, 1.0f, 0.5f, 1.0f, 0.5},
    };
    constexpr double k_dt = 1.0 / 60.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpellWorld w;
        const ObjectRef button = w.tw.world->create_object("Play");
        button.set_local_scale(Vec3(c.start, c.start * 3.0f, 5.0f));
        auto pulse = button.add<ButtonZfix>();
        pulse->scale = c.scale;
        pulse->speed = c.speed;
        const float step = static_cast<float>(k_dt) * (c.speed == 0.0f ? 0.3f : c.speed);

        // The first frame shrinks just below the start and turns to growing.
        w.frame();
        EXPECT_NEAR(button.local_scale().x, c.start - step, 1e-5);
        w.frame();
        EXPECT_NEAR(button.local_scale().x, c.start, 1e-5);

        float lowest = 1e9f;
        float highest = -1e9f;
        std::vector<int> tops;  // frames at which the growing turns to shrinking
        float previous = button.local_scale().x;
        bool growing = true;
        for (int frame = 0; frame < static_cast<int>(6.0 / k_dt); ++frame) {
            w.frame();
            const Vec3 s = button.local_scale();
            ASSERT_EQ(s.y, s.x);
            ASSERT_EQ(s.z, 1.0f);
            lowest = std::min(lowest, s.x);
            highest = std::max(highest, s.x);
            if (growing && s.x < previous) tops.push_back(frame);
            growing = s.x > previous;
            previous = s.x;
        }
        // Each turn runs one step past its bound.
        EXPECT_NEAR(lowest, c.low - step, step * 1.01f);
        EXPECT_GE(lowest, c.low - step * 1.01f);
        EXPECT_NEAR(highest, c.high + step, step * 1.01f);
        EXPECT_GE(highest, c.high - 1e-5f);
        ASSERT_GE(tops.size(), 2u);
        // Each way covers the span and up to a step past each bound.
        const double speed = step / k_dt;
        EXPECT_NEAR((tops[1] - tops[0]) * k_dt, 2.0 * (c.high - c.low + step) / speed, 4.0 * k_dt);
        EXPECT_NEAR((tops[1] - tops[0]) * k_dt, 2.0 * c.half_period, 0.1 * c.half_period);
    }
}
