/*
 * Checks the seeded random generator against fixed numbers that must not change and by counting
 * many draws. Each test builds its own generators from constant seeds, so tests share no state and
 * the counting checks give the same result on each run. Integer draws go through range, whose
 * upper bound is excluded.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

namespace {

using platform::Random;

TEST(Random, SeedGivesTheSameDrawsOnEveryMachine)
{
    // Fixed values of the sequence: a change of generator or seeding breaks replays of recorded runs.
    Random zero(0);
    EXPECT_EQ(zero.next_u32(), 0x90644221u);
    EXPECT_EQ(zero.next_u32(), 0x4618e85fu);
    Random r(42);
    const std::array<uint32_t, 4> expected = {0xd11dd51fu, 0xa9b04c45u, 0xb5d97aa9u, 0xa9eab6ceu};
    for (uint32_t e : expected) EXPECT_EQ(r.next_u32(), e);
    r.reseed(42);
    std::vector<int> digits;
    // The first four digits equal the raw draws above modulo 10: 0xd11dd51f is 3508393247, which
    // gives 7.
    for (int i = 0; i < 10; ++i) digits.push_back(r.range(0, 10));
    EXPECT_EQ(digits, (std::vector<int>{7, 5, 9, 6, 5, 9, 1, 8, 1, 7}));
}

TEST(Random, ReseedRestartsAndOtherSeedsDiffer)
{
    Random a(7);
    std::vector<int> first;
    for (int i = 0; i < 20; ++i) first.push_back(a.range(0, 1000));
    a.reseed(7);
    EXPECT_EQ(a.seed(), 7u);
    std::vector<int> again;
    for (int i = 0; i < 20; ++i) again.push_back(a.range(0, 1000));
    EXPECT_EQ(first, again);

    Random b(8);
    std::vector<int> other;
    for (int i = 0; i < 20; ++i) other.push_back(b.range(0, 1000));
    EXPECT_NE(first, other);
}

TEST(Random, RangeStaysInTheHalfOpenRangeAndReachesEveryValue)
{
    struct Case {
        int min;
        int max_exclusive;
    };
    const std::vector<Case> cases = {{0, 2}, {0, 6}, {-3, 3}, {10, 11}, {-100, -90}};
    Random r(123);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max_exclusive);
        std::vector<int> counts(static_cast<size_t>(c.max_exclusive - c.min), 0);
        for (int i = 0; i < 6000; ++i) {
            const int v = r.range(c.min, c.max_exclusive);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.max_exclusive);
            // Subtracting min makes a valid index of a negative value: for -3..3 the value -3
            // counts in slot 0. The asserts above end the test before a bad value could index
            // outside counts.
            ++counts[static_cast<size_t>(v - c.min)];
        }
        const double expected = 6000.0 / static_cast<double>(counts.size());
        for (int n : counts) EXPECT_NEAR(n, expected, expected * 0.15);
    }
}

TEST(Random, EmptyRangeGivesMinWithoutDrawing)
{
    Random r(5);
    Random untouched(5);
    EXPECT_EQ(r.range(4, 4), 4);
    EXPECT_EQ(r.range(4, 2), 4);
    EXPECT_EQ(r.range(INT_MAX, INT_MIN), INT_MAX);
    // Both generators were seeded with 5, so equal draws here mean that the three empty ranges
    // used up none.
    EXPECT_EQ(r.next_u32(), untouched.next_u32());
}

TEST(Random, WideRangesDoNotOverflowOrFavourLowValues)
{
    // A span of 3 * 2^30: a plain modulo would put half the draws in the lowest third.
    Random r(99);
    const int min = INT_MIN;
    const int max_exclusive = 1 << 30;
    // The span is 3221225472, more than an int holds, hence the 64-bit arithmetic. A third of it
    // is 2^30, so the low part is the values below -2^30.
    const int64_t third = (static_cast<int64_t>(max_exclusive) - min) / 3;
    int low = 0;
    const int draws = 30000;
    for (int i = 0; i < draws; ++i) {
        const int v = r.range(min, max_exclusive);
        ASSERT_LT(v, max_exclusive);
        if (static_cast<int64_t>(v) < static_cast<int64_t>(min) + third) ++low;
    }
    EXPECT_NEAR(static_cast<double>(low) / draws, 1.0 / 3.0, 0.02);

    for (int i = 0; i < 1000; ++i) EXPECT_LT(r.range(INT_MIN, INT_MAX), INT_MAX);
}

TEST(Random, ValueIsInUnitIntervalAndCentred)
{
    Random r(2024);
    double sum = 0.0;
    const int draws = 20000;
    for (int i = 0; i < draws; ++i) {
        const float v = r.value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        sum += v;
    }
    // The mean of 20000 uniform draws strays by about 0.002, so 0.01 allows for chance but not for
    // a shifted centre.
    EXPECT_NEAR(sum / draws, 0.5, 0.01);
}

}  // namespace
