// The demo clock, the timeline's scene changes and quit, the light and the band split.
#include "render/frame_steps.h"
#include "tests/support/recording_allocator.h"

#include <gtest/gtest.h>

#include <cmath>

// Checks how a frame's elapsed microseconds drive the demo. They become 16.16 fixed-point seconds
// and are added to a process-wide clock, which then decides the scene, the camera's turn and move,
// the light and the moment to quit. The fixture sends real worlds and ray tables through
// PrepareFrame, whose result is the request to quit. Clock and scene index are globals, so the
// timeline has to be reset before each run. The last test covers the split of the frame's rows
// into bands.
TEST(ElapsedSeconds, KeepsMicrosecondsAsAFractionAndWrapsWholeSeconds)
{
    struct Case { uint64_t microseconds; Fixed expected; };
    const Case cases[] = {
        {0, 0}, {15, 0}, {16, 1}, {10000, 655}, {500000, 32768}, {999999, 65535}, {1000000, 65536},
        {65536000000, 0},                                     // 65536 s wrap to 0
        {65537500000, 65536 + 32768},
        {32768000000, INT32_MIN},                             // the clock's sign bit
        {UINT64_MAX, static_cast<Fixed>(((UINT64_MAX / 1000000) & 0xFFFF) << 16 | (uint64_t(551615) * 65536 / 1000000))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ElapsedSeconds(c.microseconds), c.expected) << c.microseconds;
    }
}

// A fresh run: the process-wide clock and scene as they are before the first frame.
struct FrameStepsTest : testing::Test {
    RecordingAllocator allocator;
    VoxelWorld* world = nullptr;
    RayTable* table = nullptr;
    CameraState camera = {};

    void SetUp() override
    {
        // The clock and the scene index outlive the fixture. Without this a test would carry on
        // from the time and scene the previous one reached.
        ResetTimeline();
        ASSERT_EQ(CreateWorld(&world, &allocator), RESULT_OK);
        ASSERT_EQ(CreateRayTable(&table, &allocator, 80026), RESULT_OK);
    }
    void TearDown() override
    {
        DestroyRayTable(table, &allocator);
        DestroyWorld(world, &allocator);
        // Scene changes take scratch memory from the same allocator, so this also catches a block
        // left behind by PrepareFrame.
        EXPECT_EQ(allocator.liveBlocks, 0);
    }

    // Takes the time since the previous frame, not a point in time, and returns true once the
    // timeline asks to quit.
    bool Frame(uint64_t microseconds) { return PrepareFrame(world, table, &camera, &allocator, microseconds); }

    // The column (0, 0) tells the terrains apart: a top shade in scene 0, a layer colour else.
    const uint32_t* Ground() const { return world->cells[CellIndex(0, 0, 0)]; }
};

TEST_F(FrameStepsTest, TheClockStartsFromZeroOnFirstUseAndCountsThatFrame)
{
    demoClock = 12345; // whatever it held, the first frame starts from 0
    AdvanceDemoClock(1000000);
    EXPECT_EQ(demoClock, 65536);
    EXPECT_TRUE(demoClockStarted);
    AdvanceDemoClock(500000);
    EXPECT_EQ(demoClock, 98304);
    // The clock has started by now, so this value is kept. 16 microseconds are one unit, which
    // takes the sum just past the largest value.
    demoClock = INT32_MAX;
    AdvanceDemoClock(16);
    EXPECT_EQ(demoClock, INT32_MIN); // 32-bit sum
}

TEST_F(FrameStepsTest, ScenesChangeOnTheFirstFrameBeyondTheirStart)
{
    EXPECT_FALSE(Frame(15000000)); // exactly 15.0 s
    EXPECT_EQ(demoClock, 983040);
    EXPECT_EQ(sceneIndex, 0);
    EXPECT_GE(Ground(), world->fillShades); // column (0, 0) of scene 0 stands 11 fill cells high
    EXPECT_LT(Ground(), world->fillShades + COLOUR_TABLE_SIZE);
    EXPECT_FALSE(Frame(16));       // one unit more
    EXPECT_EQ(sceneIndex, 1);
    EXPECT_EQ(Ground(), &world->dimLayerColours[0]);
    // 14 s give 917504 and the 999990 microseconds round down to 65535, so 983039 is added to
    // 983041 and the clock lands exactly on 30 * 65536.
    EXPECT_FALSE(Frame(14999990)); // 30.0 s: one unit short of the 15 s, plus the unit above
    EXPECT_EQ(demoClock, 1966080);
    EXPECT_EQ(sceneIndex, 1);
    EXPECT_FALSE(Frame(16));
    EXPECT_EQ(sceneIndex, 2);
    EXPECT_EQ(Ground(), &world->fullLayerColours[0]);
}

TEST_F(FrameStepsTest, ALongGapChangesOneSceneAFrame)
{
    EXPECT_FALSE(Frame(14000000));
    // 31 s is already past the start of scene 2 at 30 s, but one call moves on by a single scene.
    // The next call catches up even with no time elapsed.
    EXPECT_FALSE(Frame(17000000)); // 14 s to 31 s
    EXPECT_EQ(sceneIndex, 1);
    EXPECT_EQ(Ground(), &world->dimLayerColours[0]);
    EXPECT_FALSE(Frame(0));
    EXPECT_EQ(sceneIndex, 2);
    EXPECT_EQ(Ground(), &world->fullLayerColours[0]);
    EXPECT_TRUE(Frame(20000000)); // 51 s, in scene 2

    // 0 to 60 s in one frame: scene 1 now, scene 2 on the next frame, the quit after it.
    ResetTimeline();
    EXPECT_FALSE(Frame(60000000));
    EXPECT_EQ(sceneIndex, 1);
    // The clock is past 50 s here, yet the frame that enters scene 2 still returns false. Only the
    // frame after it asks to quit.
    EXPECT_FALSE(Frame(0));
    EXPECT_EQ(sceneIndex, 2);
    EXPECT_TRUE(Frame(0));
}

TEST_F(FrameStepsTest, AsksToQuitOnEveryFrameAfterFiftySeconds)
{
    // Whole seconds convert without a remainder, so 20, 20 and 10 s add up to exactly 50 * 65536
    // and the boundary itself can be tested.
    Frame(20000000);
    Frame(20000000);
    EXPECT_EQ(sceneIndex, 2);
    EXPECT_FALSE(Frame(10000000)); // exactly 50.0 s
    EXPECT_EQ(demoClock, 3276800);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(Frame(10000));
        EXPECT_EQ(sceneIndex, 2);
    }
}

TEST_F(FrameStepsTest, WithoutHeightsASceneChangeStillHappensOverAnEmptyWorld)
{
    Frame(15000000);
    // Refuses the very next allocation, which is the one the scene change makes for its heights.
    // The scene must still advance, or every later frame would try the same change again.
    allocator.failAt = allocator.allocateCount;
    EXPECT_FALSE(Frame(16));
    EXPECT_EQ(sceneIndex, 1);
    EXPECT_EQ(Ground(), nullptr);
}

TEST_F(FrameStepsTest, PrepareFrameTurnsAndMovesWithTheNewClock)
{
    Frame(10000);
    Frame(2500000);
    EXPECT_EQ(demoClock, 655 + 163840);

    RayTable expectedTable = {};
    // A zeroed table is enough, because only the rotation is compared and it follows from the
    // clock alone.
    OrientCamera(&expectedTable, demoClock);
    const Mat3& m = table->rotation;
    const Mat3& e = expectedTable.rotation;
    EXPECT_EQ(m.m00, e.m00);
    EXPECT_EQ(m.m12, e.m12);
    EXPECT_EQ(m.m21, e.m21);
    EXPECT_EQ(m.m22, e.m22);

    VoxelWorld* lit = nullptr;
    ASSERT_EQ(CreateWorld(&lit, &allocator), RESULT_OK);
    // The light depends on the clock value and not on earlier frames, so one call on a new world
    // must match the world that went through two frames.
    AnimateLight(lit, demoClock);
    EXPECT_EQ(world->lightDirection.x, lit->lightDirection.x);
    EXPECT_EQ(world->lightDirection.y, lit->lightDirection.y);
    EXPECT_EQ(world->lightDirection.z, lit->lightDirection.z);
    DestroyWorld(lit, &allocator);

    // 10 ms, then 2500 ms: dt 655 and 163840.
    EXPECT_EQ(camera.position.x, FixedMul(393372, 655) + FixedMul(393372, 163840));
    // Each frame's product is rounded on its own, so the expected value is the sum of two
    // products, not one product with the summed time.
    EXPECT_EQ(camera.position.y, FixedMul(236019, 655) + FixedMul(236019, 163840));
    EXPECT_EQ(camera.position.z, 0);
    // The table must receive the position after the camera has moved, otherwise the rays would
    // start from the previous frame's place.
    EXPECT_EQ(table->position.x, camera.position.x);
    EXPECT_EQ(table->position.y, camera.position.y);
}

TEST_F(FrameStepsTest, TheLightCirclesAndAlwaysPointsDown)
{
    AnimateLight(world, 0);
    // The cosine is taken as a sine a quarter turn ahead. 19660 and 45875 are 0.3 and 0.7 in
    // 16.16.
    Vec3 start = Normalize({FixedSin(0), FixedSin(FIXED_HALF_PI), WrapSub(FixedMul(FixedSin(0), 19660), 45875)});
    EXPECT_EQ(world->lightDirection.x, start.x);
    EXPECT_EQ(world->lightDirection.y, start.y);
    EXPECT_EQ(world->lightDirection.z, start.z);
    for (Fixed clock = 0; clock < 60 * FIXED_ONE; clock += 12345) {
        AnimateLight(world, clock);
        const Vec3& l = world->lightDirection;
        double t = clock / 65536.0;
        double x = std::sin(t / 2), y = std::cos(t / 2), z = 0.3 * std::sin(0.53 * t) - 0.7;
        double length = std::sqrt(x * x + y * y + z * z);
        // Before normalising, z stays between -1.0 and -0.4, so its sign cannot flip at any clock
        // value.
        EXPECT_LT(l.z, 0) << clock;
        EXPECT_NEAR(l.x / 65536.0, x / length, 0.002) << clock;
        EXPECT_NEAR(l.y / 65536.0, y / length, 0.002) << clock;
        EXPECT_NEAR(l.z / 65536.0, z / length, 0.002) << clock;
    }
}

TEST(FillBandJobs, SplitsTheRowsIntoThirtyTwoBandsFromTheTop)
{
    // Made-up addresses will do, since the jobs only carry these pointers and nothing here follows
    // them.
    VoxelWorld* world = reinterpret_cast<VoxelWorld*>(0x1000);
    RayTable* table = reinterpret_cast<RayTable*>(0x2000);
    uint8_t pixels[1];
    struct Case { uint64_t height, longerBands, baseRows; };
    // Rows that do not divide evenly go to the first bands. 40 rows give bands 0 to 7 two rows and
    // the other 24 one; 20 rows leave the last 12 bands empty, with firstRow equal to endRow.
    const Case cases[] = {{576, 0, 18}, {40, 8, 1}, {20, 20, 0}, {0, 0, 0}, {33, 1, 1}};
    for (const Case& c : cases) {
        BandJob bands[BAND_COUNT];
        FillBandJobs(bands, world, table, 1024, c.height, 4096, pixels);
        uint64_t row = 0;
        for (uint64_t k = 0; k < BAND_COUNT; ++k) {
            EXPECT_EQ(bands[k].firstRow, row) << c.height << " band " << k;
            uint64_t rows = c.baseRows + (k < c.longerBands ? 1 : 0);
            EXPECT_EQ(bands[k].endRow, row + rows) << c.height << " band " << k;
            EXPECT_EQ(bands[k].world, world);
            EXPECT_EQ(bands[k].rayTable, table);
            EXPECT_EQ(bands[k].width, 1024u);
            EXPECT_EQ(bands[k].rowStride, 4096u);
            EXPECT_EQ(bands[k].pixels, pixels);
            EXPECT_EQ(bands[k].renderRow, FastestRowRenderer());
            row += rows;
        }
        EXPECT_EQ(row, c.height);
    }
}
