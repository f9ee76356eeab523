// The frame wait of each state that has an interval: whole milliseconds of the elapsed time
// against the interval, and none once it has passed.
#include "render/frame_pacing.h"

#include <gtest/gtest.h>

TEST(FrameWait, WaitsTheRestOfTheIntervalInWholeMilliseconds)
{
    struct Case { AppState state; uint64_t elapsedUs; int64_t wait; };
    const Case cases[] = {
        {APP_STATE_ACTIVE, 0, 10},
        {APP_STATE_ACTIVE, 4000, 6},
        {APP_STATE_ACTIVE, 9999, 1}, // 9 ms
        {APP_STATE_ACTIVE, 10000, 0}, // an interval equal to the elapsed time waits none
        {APP_STATE_ACTIVE, uint64_t(1) << 40, 0},
        {APP_STATE_BACKGROUND, 100000, 150},
        {APP_STATE_BACKGROUND, 249999, 1},
        {APP_STATE_BACKGROUND, 250000, 0},
        {APP_STATE_SUSPENDED, 1000, 999},
        {APP_STATE_STARTING, 999999, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameWaitMilliseconds(c.state, c.elapsedUs), c.wait) << "state " << c.state << " after " << c.elapsedUs << " us";
    }
}
