#include "platform/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using platform::Clock;
using platform::Time;

struct FrameCase {
    double wall_dt;
    float expected_dt;
    int expected_steps;
};

// One clock fed these frames in order; the accumulator carries over from row to row.
TEST(Clock, FixedStepsFollowTheAccumulatorOverUnevenFrames)
{
    const std::vector<FrameCase> frames = {
        {0.016, 0.016f, 0},                             // 0.016 carried
        {0.033, 0.033f, 2},                             // 0.049 -> two steps, 0.009 carried
        {0.5, Clock::k_max_frame, 17},                  // clamped to 1/3: 0.34233 -> 17 steps
        {0.0, 0.0f, 0},                                 // no time, no step
        {0.018, 0.018f, 1},                             // 0.02033 -> one step
        {-0.1, 0.0f, 0},                                // a clock going back counts as no time
        {std::numeric_limits<double>::quiet_NaN(), 0.0f, 0},
        {0.019, 0.019f, 0},                             // 0.019333 carried
        {0.001, 0.001f, 1},                             // 0.020333 -> one step
        {std::numeric_limits<double>::infinity(), Clock::k_max_frame, 16},
    };
    Clock clock;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Clock::FrameTiming timing = clock.advance(frames[i].wall_dt);
        EXPECT_FLOAT_EQ(timing.delta_time, frames[i].expected_dt) << "frame " << i;
        EXPECT_EQ(timing.fixed_steps, frames[i].expected_steps) << "frame " << i;
        EXPECT_LT(clock.accumulator(), static_cast<double>(Clock::k_fixed_step)) << "frame " << i;
    }
}

TEST(Clock, OneSecondOfSixtiethsRunsFiftySteps)
{
    Clock clock;
    int total = 0;
    for (int frame = 0; frame < 60; ++frame) {
        const Clock::FrameTiming timing = clock.advance(1.0 / 60.0);
        EXPECT_LE(timing.fixed_steps, 1) << "frame " << frame;
        total += timing.fixed_steps;
    }
    EXPECT_EQ(total, 50);
}

TEST(Clock, FrameJustShortOfWholeStepsInFloatStillRunsThem)
{
    // 0.26 as a float is 0.25999999, a few nanoseconds below 13 steps of 0.02f.
    ASSERT_LT(static_cast<double>(0.26f), 13.0 * static_cast<double>(Clock::k_fixed_step));
    Clock clock;
    EXPECT_EQ(clock.advance(0.26).fixed_steps, 13);
    EXPECT_NEAR(clock.accumulator(), 0.0, Clock::k_step_tolerance);
}

TEST(Clock, LongRunDoesNotDrift)
{
    // An hour of 1/60 frames: the steps match the summed frame times to within one step.
    Clock clock;
    long long total = 0;
    double game_time = 0.0;
    for (int frame = 0; frame < 60 * 3600; ++frame) {
        const Clock::FrameTiming timing = clock.advance(1.0 / 60.0);
        total += timing.fixed_steps;
        game_time += static_cast<double>(timing.delta_time);
    }
    const double step = static_cast<double>(Clock::k_fixed_step);
    EXPECT_EQ(total, static_cast<long long>(std::floor(game_time / step + 1e-6)));
    EXPECT_EQ(total, 180000);
}

TEST(Clock, ResetForgetsTheCarry)
{
    Clock clock;
    clock.advance(0.019);
    clock.reset();
    EXPECT_EQ(clock.advance(0.019).fixed_steps, 0);
}

TEST(Time, DeltaReadsTheFixedStepOnlyDuringFixedSteps)
{
    Time time;
    time.begin_frame(0.05f);
    EXPECT_FLOAT_EQ(time.delta_time(), 0.05f);
    time.set_in_fixed_step(true);
    EXPECT_FLOAT_EQ(time.delta_time(), 0.02f);
    EXPECT_FLOAT_EQ(time.frame_delta_time(), 0.05f);
    EXPECT_FLOAT_EQ(time.fixed_delta_time(), 0.02f);
    time.set_in_fixed_step(false);
    EXPECT_FLOAT_EQ(time.delta_time(), 0.05f);
}

TEST(Time, CountsFramesAndSumsFrameTimesExactly)
{
    Time time;
    EXPECT_EQ(time.frame_count(), 0);
    EXPECT_EQ(time.time(), 0.0);
    double expected = 0.0;
    for (int frame = 1; frame <= 600; ++frame) {
        const float dt = frame % 2 == 0 ? 1.0f / 60.0f : 1.0f / 30.0f;
        time.begin_frame(dt);
        expected += static_cast<double>(dt);
        EXPECT_EQ(time.frame_count(), frame);
    }
    // The double sum of the float frame times, not a float sum that loses the small ones.
    EXPECT_EQ(time.time(), expected);
    EXPECT_FLOAT_EQ(time.time_f(), static_cast<float>(expected));
    EXPECT_NEAR(time.time(), 15.0, 1e-5);
}

TEST(Time, NewFrameEndsTheFixedSteps)
{
    Time time;
    time.begin_frame(0.1f);
    time.set_in_fixed_step(true);
    time.begin_frame(0.1f);
    EXPECT_FALSE(time.in_fixed_step());
    EXPECT_FLOAT_EQ(time.delta_time(), 0.1f);
}

}  // namespace
