// The microsecond clock: exact conversion without overflow, and monotonic readings.
#include "app/clock.h"

#include <gtest/gtest.h>

// Checks that tick conversion rounds down and survives counts such as 3000000000000000, whose
// product with 1000000 would not fit in 64 bits, and that readings after StartClock never go
// backwards.
TEST(Clock, ConvertsTicksWithoutOverflow)
{
    EXPECT_EQ(TicksToMicroseconds(25000001, 10000000), 2500000u);
    EXPECT_EQ(TicksToMicroseconds(3000000000000000, 10000000), 300000000000000u);
    EXPECT_EQ(TicksToMicroseconds(0, 10000000), 0u);
    EXPECT_EQ(TicksToMicroseconds(3579545, 3579545), 1000000u);
}

TEST(Clock, StartsNearZeroAndNeverDecreases)
{
    StartClock();
    uint64_t previous = NowMicroseconds();
    EXPECT_LT(previous, 1000000u);
    for (int i = 0; i < 1000; ++i) {
        uint64_t now = NowMicroseconds();
        ASSERT_GE(now, previous);
        previous = now;
    }
}
