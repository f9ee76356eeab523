// The ray table's block, its per-pixel directions and the rotation of a direction.
#include "render/ray_table.h"
#include "tests/support/recording_allocator.h"

#include <gtest/gtest.h>

#include <cmath>

// Checks the table of unit view directions, one per pixel, that the ray caster starts from.
// CreateRayTable takes a single block for the record and its directions, and FillRayTable computes
// them from the field of view. The tests rebuild expected directions with the same fixed-point
// steps and compare them exactly, then check the geometry in floating point. RotatedDirection
// applies the table's rotation on reading. The closing tests make creation fail and require that
// the caller's pointer stays untouched and no block is kept.
static void ExpectVec(Vec3 actual, Vec3 expected, const char* what)
{
    EXPECT_EQ(actual.x, expected.x) << what;
    EXPECT_EQ(actual.y, expected.y) << what;
    EXPECT_EQ(actual.z, expected.z) << what;
}

// The table the renderer makes, through a recording allocator.
struct RayTableTest : testing::Test {
    RecordingAllocator allocator;
    RayTable* table = nullptr;

    void SetUp() override { ASSERT_EQ(CreateRayTable(&table, &allocator, 80026), RESULT_OK); }
    void TearDown() override
    {
        DestroyRayTable(table, &allocator);
        EXPECT_EQ(allocator.liveBlocks, 0);
        EXPECT_EQ(allocator.liveBytes, 0);
    }

    // Directions lie row after row, so a step of one row is a step of width entries.
    Vec3 Direction(uint64_t column, uint64_t row) const { return table->directions[row * table->width + column]; }

    // The forward component: the cotangent of half the field of view, as the table builds it.
    static Fixed Forward()
    {
        Fixed sine = FixedSin(80026 >> 1);
        Fixed cosine = FixedSin((80026 >> 1) + FIXED_HALF_PI);
        // Dividing 2^32 by a 16.16 sine gives its 16.16 reciprocal: a sine of 32768 (0.5) gives
        // 131072 (2.0). The reciprocal is cut to a whole unit before the multiplication, and that
        // order matters because the results are compared bit for bit.
        return static_cast<Fixed>((static_cast<int64_t>(static_cast<Fixed>((int64_t(1) << 32) / sine)) * cosine) >> 16);
    }
};

TEST_F(RayTableTest, IsOneBlockWithTheDirectionsRightAfterTheRecord)
{
    ASSERT_EQ(allocator.calls.size(), 1u);
    // A direction is three 32-bit components, hence 12 bytes for each of the 1024 * 576 pixels.
    EXPECT_EQ(allocator.calls[0].size, sizeof(RayTable) + 1024u * 576u * 12u);
    EXPECT_EQ(allocator.calls[0].alignment, 8u);
    EXPECT_EQ(RayTableBlockSize(), allocator.calls[0].size);
    EXPECT_EQ(allocator.calls[0].pointer, table);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(table->directions), reinterpret_cast<uint8_t*>(table) + sizeof(RayTable));
    EXPECT_EQ(table->width, 1024u);
    EXPECT_EQ(table->height, 576u);
    EXPECT_EQ(table->fieldOfView, 80026);
    const Mat3& m = table->rotation;
    const Fixed identity[9] = {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22};
    for (int32_t i = 0; i < 9; ++i) {
        // Counting row by row, the diagonal of a 3 by 3 matrix sits at 0, 4 and 8, the multiples
        // of 4.
        EXPECT_EQ(identity[i], i % 4 == 0 ? FIXED_ONE : 0) << i;
    }
    ExpectVec(table->position, {0, 0, 0}, "position");
}

TEST_F(RayTableTest, ForwardIsTheCotangentOfHalfTheView)
{
    // 131072 is twice 65536, so one division both halves the angle and converts it to radians.
    EXPECT_NEAR(Forward() / 65536.0, 1.0 / std::tan(80026 / 131072.0), 0.001);
    ExpectVec(Direction(0, 0), Normalize({-65536, -36864, Forward()}), "corner");
}

TEST_F(RayTableTest, SpansTheFrameFromEdgeToEdge)
{
    // x = floor(131072 j / 1023) - 65536 and y = floor(73728 r / 575) - 36864: no column or
    // row looks straight ahead; column 511 lies at -65 units, column 512 at +64.
    struct Case { uint64_t column, row; Fixed x, y; };
    // For column 511, 131072 * 511 / 1023 is 65471.9, cut to 65471, which gives -65. Column 512
    // gives 65600 and so 64. The rounding down makes the two sides differ by one unit.
    const Case cases[] = {
        {0, 0, -65536, -36864}, {1023, 575, 65536, 36864}, {511, 287, -65, -65}, {512, 288, 64, 64},
        {1, 1, -65408, -36736}, {1023, 0, 65536, -36864},
    };
    for (const Case& c : cases) {
        ExpectVec(Direction(c.column, c.row), Normalize({c.x, c.y, Forward()}), "listed pixel");
    }
    for (uint64_t row = 0; row < 576; row += 5) {
        for (uint64_t column = 0; column < 1024; column += 3) {
            Vec3 d = Direction(column, row);
            // The squares are summed as doubles because a component near 65536 has a square of
            // about 2^32, too large for a 32-bit integer.
            double length = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z) / 65536.0;
            ASSERT_NEAR(length, 1.0, 0.0002) << column << "," << row;
        }
    }
}

TEST_F(RayTableTest, RotatedDirectionTurnsTheTableDirection)
{
    ExpectVec(RotatedDirection(table, 100, 200), Direction(100, 200), "identity");
    // A quarter turn about z: (x, y, z) becomes (-y, x, z).
    table->rotation = {0, -FIXED_ONE, 0, FIXED_ONE, 0, 0, 0, 0, FIXED_ONE};
    // The rotation is applied on each read and the stored directions stay as they were, so the
    // unrotated value can still be read after the matrix has changed.
    Vec3 d = Direction(7, 9);
    ExpectVec(RotatedDirection(table, 7, 9), {-d.y, d.x, d.z}, "quarter turn");
}

TEST(CreateRayTable, ReturnsTheBlockWhenTheViewIsRefused)
{
    // A zero view, and a whole turn, whose half has a sine of exactly 0.
    for (Fixed fieldOfView : {0, 2 * FIXED_PI, 2 * FIXED_PI + 1}) {
        RecordingAllocator allocator;
        // Any recognisable non-null address serves as a marker here. It is only compared, never
        // followed.
        RayTable* table = reinterpret_cast<RayTable*>(&allocator);
        EXPECT_EQ(CreateRayTable(&table, &allocator, fieldOfView), RESULT_INVALID_ARGUMENT) << fieldOfView;
        EXPECT_EQ(table, reinterpret_cast<RayTable*>(&allocator)); // not written
        ASSERT_EQ(allocator.calls.size(), 2u);
        EXPECT_TRUE(allocator.calls[1].isFree);
        // Free is told the block's size, so the failure path has to pass the same size it asked
        // for.
        EXPECT_EQ(allocator.calls[1].size, allocator.calls[0].size);
        EXPECT_EQ(allocator.liveBlocks, 0);
    }
}

TEST(CreateRayTable, ReportsOutOfMemoryWithoutWritingTheTable)
{
    RecordingAllocator allocator;
    allocator.failAt = 0;
    RayTable* table = reinterpret_cast<RayTable*>(&allocator);
    EXPECT_EQ(CreateRayTable(&table, &allocator, 80026), RESULT_OUT_OF_MEMORY);
    EXPECT_EQ(table, reinterpret_cast<RayTable*>(&allocator));
}

TEST(FillRayTable, WritesNothingWithoutStorageOrView)
{
    RayTable table = {};
    table.width = 3;
    // One element is enough for a refused call. The arguments must be checked before the first
    // write, as the marker values here and in width show.
    Vec3 storage[1] = {{1, 2, 3}};
    EXPECT_EQ(FillRayTable(&table, 80026, nullptr), RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(FillRayTable(&table, 0, storage), RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(table.width, 3u);
    EXPECT_EQ(table.fieldOfView, 0);
    EXPECT_EQ(table.directions, nullptr);
    EXPECT_EQ(storage[0].x, 1);
}
