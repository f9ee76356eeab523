// Turning the camera with the clock and moving it with the elapsed time.
#include "render/camera.h"
#include "render/ray_table.h"

#include <gtest/gtest.h>

#include <cmath>

// A record without directions: the camera steps only touch rotation and position.
static RayTable EmptyTable()
{
    RayTable table = {};
    // The identity matrix, with FIXED_ONE standing for 1. The other fields stay zero, so the
    // directions pointer is null and must not be followed.
    table.rotation = {FIXED_ONE, 0, 0, 0, FIXED_ONE, 0, 0, 0, FIXED_ONE};
    return table;
}

TEST(OrientCamera, LooksAlongXAndDownAtTheStart)
{
    RayTable table = EmptyTable();
    OrientCamera(&table, 0);
    const Mat3& m = table.rotation;
    // The cosine of 45 degrees in Fixed units, about 46341.
    const double h = 0.70710678 * 65536;
    // Columns: right (0, -1, 0), second (-0.7071, 0, -0.7071), forward (0.7071, 0, -0.7071).
    const double expected[9] = {0, -h, h, -65536, 0, 0, 0, -h, -h};
    // Read row by row, so a column is every third element: right is elements 0, 3 and 6, which
    // gives 0, -65536, 0.
    const Fixed actual[9] = {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22};
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 4.0) << i;
    }
    // The forward column exactly: sin(0) is one unit in this sine.
    Vec3 forward = Normalize({196608, FixedSin(0), -196608});
    // 196608 is 3 x 65536. The same input to Normalize must give the same words, so no tolerance
    // is needed here.
    EXPECT_EQ(m.m02, forward.x);
    EXPECT_EQ(m.m12, forward.y);
    EXPECT_EQ(m.m22, forward.z);
}

TEST(OrientCamera, SwingsSidewaysWithTheClockAndKeepsItsAxesSquare)
{
    RayTable table = EmptyTable();
    // Steps of about 1.19 seconds give 43 clocks below 50 seconds. At 0.4 radians per second that
    // is a little over three full swings, so both signs are covered.
    for (Fixed clock = 0; clock < 50 * FIXED_ONE; clock += 77777) {
        OrientCamera(&table, clock);
        const Mat3& m = table.rotation;
        // At one second the swing is sin(0.4) = 0.389, and the forward y becomes 0.389 /
        // sqrt(18.15), about 0.091.
        double swing = std::sin(0.4 * clock / 65536.0);
        // forward = (3, swing, -3) normalised; right stays horizontal.
        EXPECT_NEAR(m.m12 / 65536.0, swing / std::sqrt(18.0 + swing * swing), 0.001) << clock;
        EXPECT_EQ(m.m20, 0);
        // Each product carries the factor 65536 twice, hence the two divisions. Doubles keep the
        // sums from overflowing 32 bits.
        double rightDotForward = (double(m.m00) * m.m02 + double(m.m10) * m.m12 + double(m.m20) * m.m22) / 65536.0 / 65536.0;
        double secondDotForward = (double(m.m01) * m.m02 + double(m.m11) * m.m12 + double(m.m21) * m.m22) / 65536.0 / 65536.0;
        EXPECT_NEAR(rightDotForward, 0.0, 0.001);
        EXPECT_NEAR(secondDotForward, 0.0, 0.001);
    }
}

TEST(MoveCamera, CountsWholeMillisecondsAtSevenCellsPerSecond)
{
    // Velocity 7 x (56196, 33717, 0) / 65536 = (393372, 236019, 0) cells per second; the
    // step is (v x dt) >> 16 with dt the milliseconds as Fixed seconds, rounded down.
    struct Case { uint64_t microseconds; Fixed dt; };
    // Microseconds below a whole millisecond are dropped first: 999 gives 0 and 1000999 still
    // gives 1000 ms. Then 1001 ms x 65.536 = 65601.5, rounded down to 65601.
    const Case cases[] = {
        {999, 0}, {1000, 65}, {10000, 655}, {1000000, 65536}, {1000999, 65536}, {1001000, 65601},
        {32767999, 2147418},
    };
    for (const Case& c : cases) {
        // A start away from zero, with mixed signs, shows that the step is added to the position
        // and that z is left alone.
        CameraState camera = {{100, -200, 300}};
        RayTable table = EmptyTable();
        MoveCamera(&camera, &table, c.microseconds);
        EXPECT_EQ(camera.position.x, 100 + FixedMul(393372, c.dt)) << c.microseconds;
        EXPECT_EQ(camera.position.y, -200 + FixedMul(236019, c.dt)) << c.microseconds;
        EXPECT_EQ(camera.position.z, 300) << c.microseconds;
        EXPECT_EQ(table.position.x, camera.position.x);
        EXPECT_EQ(table.position.y, camera.position.y);
        EXPECT_EQ(table.position.z, camera.position.z);
    }
    CameraState camera = {};
    RayTable table = EmptyTable();
    MoveCamera(&camera, &table, 10000);
    // The step for 10 ms in plain numbers: 393372 x 655 / 65536 = 3931.6, and 236019 x 655 / 65536
    // = 2358.9, both rounded down.
    EXPECT_EQ(camera.position.x, 3931);
    EXPECT_EQ(camera.position.y, 2358);
}

TEST(MoveCamera, CountsALongerGapAsTheLongestOneItCanHold)
{
    CameraState longest = {};
    RayTable table = EmptyTable();
    // 32767 ms is the largest whole number that fits above 16 fraction bits in a signed 32-bit
    // word.
    MoveCamera(&longest, &table, 32767000);
    // From the first millisecond too many to the largest input. 4294967296000 is 2^32 ms, which
    // would become zero if cut to 32 bits.
    for (uint64_t microseconds : {uint64_t(32768000), uint64_t(40000000), uint64_t(4294967296000), UINT64_MAX}) {
        CameraState camera = {};
        MoveCamera(&camera, &table, microseconds);
        EXPECT_EQ(camera.position.x, longest.position.x) << microseconds;
        EXPECT_EQ(camera.position.y, longest.position.y) << microseconds;
        EXPECT_GT(camera.position.x, 0) << microseconds; // never backwards
    }
}

TEST(MoveCamera, PositionWrapsInThirtyTwoBits)
{
    CameraState camera = {{INT32_MAX, INT32_MAX, 0}};
    RayTable table = EmptyTable();
    // One second adds the full velocity, so x passes INT32_MAX and comes out at -2147090277.
    MoveCamera(&camera, &table, 1000000);
    EXPECT_EQ(camera.position.x, WrapAdd(INT32_MAX, 393372));
    EXPECT_EQ(camera.position.y, WrapAdd(INT32_MAX, 236019));
}
