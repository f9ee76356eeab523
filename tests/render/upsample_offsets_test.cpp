// The separable upsample table: the full table's entries from its offsets, and the same words.
#include "render/upsample.h"
#include "tests/support/recording_allocator.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct Sizes {
    ImageLayout output, source;
};

// The demo's sizes, the smallest, odd ones either way of them, and shrinking ones; rows
// with padding bytes after their pixels.
const Sizes SIZES[] = {
    {{1920, 1080, 7680}, {1024, 576, 4096}},
    {{2, 2, 8}, {2, 2, 8}},
    {{3, 7, 12}, {2, 2, 8}},
    {{3, 7, 20}, {5, 4, 24}},
    {{1919, 1081, 7676}, {1024, 576, 4096}},
    {{1921, 1079, 7700}, {1023, 577, 4100}},
    {{2, 31, 8}, {9, 7, 40}},
    {{7, 3, 28}, {300, 11, 1200}},    // fewer output columns than source ones
    {{600, 5, 2400}, {1100, 3, 4400}}, // a run of output columns spans many source columns
    {{600, 3, 2400}, {601, 3, 2404}},  // one source column a pixel: a run ends on the column
};

// Both forms of the table for one pair of sizes, given back at the end.
struct BothTables {
    RecordingAllocator allocator;
    UpsampleTable* full = nullptr;
    UpsampleOffsets* separable = nullptr;

    BothTables(const ImageLayout& output, const ImageLayout& source, const ImageLayout& separableOutput,
               const ImageLayout& separableSource)
    {
        EXPECT_EQ(CreateUpsampleTable(&full, &allocator, output, source), RESULT_OK);
        EXPECT_EQ(CreateUpsampleOffsets(&separable, &allocator, separableOutput, separableSource), RESULT_OK);
    }
    explicit BothTables(const Sizes& sizes) : BothTables(sizes.output, sizes.source, sizes.output, sizes.source) {}
    ~BothTables()
    {
        if (full) {
            DestroyUpsampleTable(full, &allocator);
        }
        if (separable) {
            DestroyUpsampleOffsets(separable, &allocator);
        }
        EXPECT_EQ(allocator.liveBlocks, 0);
        EXPECT_EQ(allocator.liveBytes, 0);
    }
};

// Whether the separable table stands for exactly the full one: the same output, and for
// every pixel the entry its offsets give. Empty when it does, else what differs.
std::string Mismatch(const UpsampleTable* full, const UpsampleOffsets* offsets, uint64_t sourceStride)
{
    const ImageLayout& output = offsets->output;
    if (output.width != full->width || output.height != full->height || output.stride != full->stride ||
        offsets->source.stride != sourceStride) {
        return "other sizes: " + std::to_string(output.width) + "x" + std::to_string(output.height) + " for " +
               std::to_string(full->width) + "x" + std::to_string(full->height);
    }
    for (uint64_t i = 0; i < full->height; ++i) {
        for (uint64_t j = 0; j < full->width; ++j) {
            uint64_t a = offsets->rows[i] + offsets->columns[j];
            uint64_t b = a + sourceStride;
            const UpsampleEntry& e = full->entries[i * full->width + j];
            if (e.offsets[0] != a || e.offsets[1] != a + 4 || e.offsets[2] != b || e.offsets[3] != b + 4) {
                return "pixel " + std::to_string(j) + "," + std::to_string(i);
            }
        }
    }
    return "";
}

std::vector<uint8_t> RandomImage(const ImageLayout& layout, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(layout.stride * layout.height);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(random());
    }
    return bytes;
}

std::string SizeName(const Sizes& sizes)
{
    return std::to_string(sizes.output.width) + "x" + std::to_string(sizes.output.height) + " from " +
           std::to_string(sizes.source.width) + "x" + std::to_string(sizes.source.height);
}

TEST(SeparableUpsample, ItsOffsetsAreTheFullTablesEntries)
{
    for (const Sizes& sizes : SIZES) {
        BothTables tables(sizes);
        ASSERT_TRUE(tables.full && tables.separable) << SizeName(sizes);
        EXPECT_EQ(Mismatch(tables.full, tables.separable, sizes.source.stride), "") << SizeName(sizes);
    }
}

TEST(SeparableUpsample, TablesOfOtherSizesDoNotPass)
{
    // One size off either way, and another source stride, are told apart from the right one.
    const Sizes& demo = SIZES[0];
    const ImageLayout others[][2] = {
        {{1919, 1080, 7680}, demo.source}, {{1920, 1081, 7680}, demo.source}, {{1920, 1080, 7684}, demo.source},
        {demo.output, {1024, 576, 4100}}, {demo.output, {1023, 576, 4096}},
    };
    for (const auto& other : others) {
        BothTables tables(demo.output, demo.source, other[0], other[1]);
        ASSERT_TRUE(tables.full && tables.separable);
        EXPECT_NE(Mismatch(tables.full, tables.separable, demo.source.stride), "")
            << other[0].width << "x" << other[0].height << " from " << other[1].width << "x" << other[1].height;
    }
}

TEST(SeparableUpsample, WritesTheFullTablesWordsStripByStrip)
{
    // Random words (carries into every channel), strips of several heights in reverse order,
    // into images whose padding must stay as it was.
    uint32_t seed = 1;
    for (const Sizes& sizes : SIZES) {
        BothTables tables(sizes);
        ASSERT_TRUE(tables.full && tables.separable) << SizeName(sizes);
        std::vector<uint8_t> source = RandomImage(sizes.source, seed++);
        std::vector<uint8_t> expected(sizes.output.stride * sizes.output.height, 0xAB);
        Upsample(tables.full, source.data(), expected.data());
        for (uint64_t rows : {uint64_t(1), uint64_t(2), uint64_t(7), uint64_t(30), sizes.output.height}) {
            std::vector<uint8_t> written(expected.size(), 0xAB);
            uint64_t strips = (sizes.output.height + rows - 1) / rows;
            for (uint64_t k = strips; k-- > 0;) {
                UpsampleRows(tables.separable, source.data(), written.data(), k * rows, rows);
            }
            ASSERT_TRUE(written == expected) << SizeName(sizes) << ", strips of " << rows << " rows";
        }
    }
}

TEST(SeparableUpsample, WritesOnlyTheRowsAskedFor)
{
    // Either form: rows before the strip and after it stay untouched, rows past the last are
    // not written, and a strip that starts past the last writes nothing.
    const Sizes& sizes = SIZES[3];
    BothTables tables(sizes);
    ASSERT_TRUE(tables.full && tables.separable);
    std::vector<uint8_t> source = RandomImage(sizes.source, 99);
    std::vector<uint8_t> whole(sizes.output.stride * sizes.output.height, 0xAB);
    Upsample(tables.full, source.data(), whole.data());
    struct Case { uint64_t first, count, firstWritten, endWritten; };
    const Case cases[] = {{2, 3, 2, 5}, {5, 10, 5, 7}, {7, 1, 7, 7}, {100, 5, 7, 7}, {0, 0, 0, 0}};
    for (bool separable : {false, true}) {
        for (const Case& c : cases) {
            // Room past the image: a row written beyond the last would show there.
            std::vector<uint8_t> bytes(whole.size() + 2 * sizes.output.stride, 0xAB);
            if (separable) {
                UpsampleRows(tables.separable, source.data(), bytes.data(), c.first, c.count);
            } else {
                UpsampleRows(tables.full, source.data(), bytes.data(), c.first, c.count);
            }
            for (uint64_t i = 0; i < bytes.size(); ++i) {
                uint64_t row = i / sizes.output.stride;
                bool written = row >= c.firstWritten && row < c.endWritten;
                ASSERT_EQ(bytes[i], written ? whole[i] : 0xAB)
                    << (separable ? "separable" : "full") << " rows " << c.first << "+" << c.count << ": byte " << i;
            }
        }
    }
}

TEST(SeparableUpsample, IsOneBlockAndRefusesWhatTheFullTableRefuses)
{
    RecordingAllocator allocator;
    UpsampleOffsets* offsets = nullptr;
    ASSERT_EQ(CreateUpsampleOffsets(&offsets, &allocator, SIZES[0].output, SIZES[0].source), RESULT_OK);
    ASSERT_EQ(allocator.calls.size(), 1u);
    EXPECT_EQ(allocator.calls[0].alignment, 8u);
    EXPECT_GE(allocator.calls[0].size, sizeof(UpsampleOffsets) + (1920 + 1080) * sizeof(uint64_t));
    // The record, then the column offsets, then the row offsets, in the block.
    EXPECT_EQ(static_cast<void*>(offsets), allocator.calls[0].pointer);
    EXPECT_EQ(static_cast<void*>(offsets->columns), static_cast<void*>(offsets + 1));
    EXPECT_EQ(offsets->rows, offsets->columns + 1920);
    DestroyUpsampleOffsets(offsets, &allocator);
    EXPECT_EQ(allocator.liveBlocks, 0);
    EXPECT_EQ(allocator.liveBytes, 0); // given back with the size it was taken with

    RecordingAllocator refusing;
    refusing.failAt = 0;
    offsets = reinterpret_cast<UpsampleOffsets*>(&refusing);
    EXPECT_EQ(CreateUpsampleOffsets(&offsets, &refusing, SIZES[0].output, SIZES[0].source), RESULT_OUT_OF_MEMORY);
    EXPECT_EQ(offsets, nullptr);

    const ImageLayout small[] = {{1, 1080, 7680}, {1920, 1, 7680}, {0, 0, 0}};
    for (const ImageLayout& layout : small) {
        RecordingAllocator untouched;
        offsets = reinterpret_cast<UpsampleOffsets*>(&untouched);
        EXPECT_EQ(CreateUpsampleOffsets(&offsets, &untouched, layout, SIZES[0].source), RESULT_INVALID_ARGUMENT);
        EXPECT_EQ(offsets, nullptr);
        EXPECT_EQ(CreateUpsampleOffsets(&offsets, &untouched, SIZES[0].output, layout), RESULT_INVALID_ARGUMENT);
        EXPECT_TRUE(untouched.calls.empty());
    }
}

} // namespace
