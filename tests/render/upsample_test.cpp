// The upsample table's mapping and blocks, and the plain word sums of Upsample.
#include "render/upsample.h"
#include "tests/support/recording_allocator.h"

#include <gtest/gtest.h>

#include <vector>

// Builds lookup tables that map each output pixel to a 2x2 block of source pixels, and checks both
// the stored byte offsets and the images summed from them. The fixture makes one 1920x1080 from
// 1024x576 table before each of its tests and afterwards requires every block and byte back from
// the recording allocator. The other tests make small tables of their own, to reach failed
// allocations, padded rows and odd widths. Expected pixels are summed here from the table's own
// offsets, so the sums rest on the mapping tests, which compute those offsets independently.
constexpr ImageLayout OUTPUT = {1920, 1080, 7680};
constexpr ImageLayout SOURCE = {1024, 576, 4096};

struct UpsampleTableTest : testing::Test {
    RecordingAllocator allocator;
    UpsampleTable* table = nullptr;

    void SetUp() override { ASSERT_EQ(CreateUpsampleTable(&table, &allocator, OUTPUT, SOURCE), RESULT_OK); }
    void TearDown() override
    {
        DestroyUpsampleTable(table, &allocator);
        EXPECT_EQ(allocator.liveBlocks, 0);
        EXPECT_EQ(allocator.liveBytes, 0);
    }

    // Entries lie row by row with no gaps, so the index uses the width in pixels and not the
    // output stride, which counts bytes.
    const UpsampleEntry& Entry(uint64_t column, uint64_t row) const { return table->entries[row * table->width + column]; }
    // Output row 0 maps to source row 0, so its first offset is just 4 * x0, and dividing by the
    // four bytes of a pixel gives the source column.
    uint64_t X0(uint64_t column) const { return Entry(column, 0).offsets[0] / 4; }
    // Column 0 has x0 = 0, which leaves stride * y0. The 4096 is the stride of SOURCE, so this
    // holds for the fixture's table only.
    uint64_t Y0(uint64_t row) const { return Entry(0, row).offsets[0] / 4096; }
};

TEST_F(UpsampleTableTest, IsARecordAndAnEntryArray)
{
    ASSERT_EQ(allocator.calls.size(), 2u);
    EXPECT_EQ(allocator.calls[0].size, sizeof(UpsampleTable));
    EXPECT_EQ(allocator.calls[0].alignment, 8u);
    // 1920 * 1080 entries of 32 bytes each, four 8-byte offsets to an entry.
    EXPECT_EQ(allocator.calls[1].size, 66355200u);
    EXPECT_EQ(allocator.calls[1].alignment, 8u);
    EXPECT_EQ(table->width, 1920u);
    EXPECT_EQ(table->height, 1080u);
    EXPECT_EQ(table->stride, 7680u);
}

TEST_F(UpsampleTableTest, MapsTheCornersInsideTheSource)
{
    struct Case { uint64_t column, row, offsets[4]; };
    // The last pixel's first offset is 574 * 4096 + 1022 * 4 = 2355192. Its right neighbour lies 4
    // bytes on and the row below 4096 bytes on, so the block ends at column 1023, row 575, the
    // source's last pixel.
    const Case cases[] = {
        {0, 0, {0, 4, 4096, 4100}},
        {1919, 1079, {2355192, 2355196, 2359288, 2359292}}, // x0 1022, y0 574: the last pixel
    };
    for (const Case& c : cases) {
        for (int32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(Entry(c.column, c.row).offsets[k], c.offsets[k]) << c.column << "," << c.row << " " << k;
        }
    }
}

TEST_F(UpsampleTableTest, UsesEverySourceColumnAndRowButTheLastAsALeftOrTopSample)
{
    // One output column advances 1022.999999 / 1919, about 0.533 source columns, and the fraction
    // is dropped: column 1 gives 0.53 and stays at 0, column 2 gives 1.07 and moves to 1.
    EXPECT_EQ(X0(0), 0u);
    EXPECT_EQ(X0(1), 0u);
    EXPECT_EQ(X0(2), 1u);
    EXPECT_EQ(X0(959), 511u);
    EXPECT_EQ(X0(960), 511u);
    EXPECT_EQ(Y0(0), 0u);
    EXPECT_EQ(Y0(1), 0u);
    EXPECT_EQ(Y0(1078), 574u);
    EXPECT_EQ(Y0(1079), 574u);
    // Both vectors start at zero and count how many output columns or rows begin at each source
    // position. A step of about 0.533 can't jump over a source position and can't stay on one for
    // more than two steps, hence the one or two uses expected below.
    std::vector<int32_t> columnUses(1024), rowUses(576);
    for (uint64_t j = 0; j < 1920; ++j) {
        ++columnUses[X0(j)];
        if (j > 0) {
            EXPECT_GE(X0(j), X0(j - 1));
        }
    }
    for (uint64_t i = 0; i < 1080; ++i) {
        ++rowUses[Y0(i)];
    }
    for (uint64_t x = 0; x < 1023; ++x) {
        EXPECT_TRUE(columnUses[x] == 1 || columnUses[x] == 2) << x;
    }
    for (uint64_t y = 0; y < 575; ++y) {
        EXPECT_TRUE(rowUses[y] == 1 || rowUses[y] == 2) << y;
    }
    // The last source column and row serve only as right or bottom samples. Starting a block there
    // would read past the row or past the image.
    EXPECT_EQ(columnUses[1023], 0);
    EXPECT_EQ(rowUses[575], 0);
    // Every entry is one 2x2 block.
    for (uint64_t i = 0; i < 1080; i += 7) {
        for (uint64_t j = 0; j < 1920; j += 3) {
            const UpsampleEntry& e = Entry(j, i);
            ASSERT_EQ(e.offsets[0], Y0(i) * 4096 + X0(j) * 4);
            ASSERT_EQ(e.offsets[1], e.offsets[0] + 4);
            ASSERT_EQ(e.offsets[2], e.offsets[0] + 4096);
            ASSERT_EQ(e.offsets[3], e.offsets[0] + 4100);
        }
    }
}

TEST(CreateUpsampleTable, ReturnsTheRecordWhenTheEntriesCannotBeHad)
{
    RecordingAllocator allocator;
    // Allocations count from 0, so the record is granted and the entry array is refused.
    allocator.failAt = 1;
    // The pointer starts as something other than null, so the null seen after the failure must
    // have been written by the call.
    UpsampleTable* table = reinterpret_cast<UpsampleTable*>(&allocator);
    EXPECT_EQ(CreateUpsampleTable(&table, &allocator, OUTPUT, SOURCE), RESULT_OUT_OF_MEMORY);
    EXPECT_EQ(table, nullptr);
    // The refused request is recorded too: the record, the refused entries, then the record's
    // release.
    ASSERT_EQ(allocator.calls.size(), 3u);
    EXPECT_TRUE(allocator.calls[2].isFree);
    EXPECT_EQ(allocator.calls[2].size, sizeof(UpsampleTable));
    EXPECT_EQ(allocator.liveBlocks, 0);

    RecordingAllocator none;
    none.failAt = 0;
    table = reinterpret_cast<UpsampleTable*>(&none);
    EXPECT_EQ(CreateUpsampleTable(&table, &none, OUTPUT, SOURCE), RESULT_OUT_OF_MEMORY);
    EXPECT_EQ(table, nullptr);
}

TEST(CreateUpsampleTable, RefusesImagesTooSmallToScale)
{
    // One row or column leaves nothing to divide by, or no second sample in the source.
    const ImageLayout small[] = {{1, 1080, 7680}, {1920, 1, 7680}, {0, 0, 0}};
    // Each layout is tried first as the output and then as the source, and neither attempt may
    // reach the allocator.
    for (const ImageLayout& layout : small) {
        RecordingAllocator allocator;
        UpsampleTable* table = reinterpret_cast<UpsampleTable*>(&allocator);
        EXPECT_EQ(CreateUpsampleTable(&table, &allocator, layout, SOURCE), RESULT_INVALID_ARGUMENT);
        EXPECT_EQ(table, nullptr);
        EXPECT_EQ(CreateUpsampleTable(&table, &allocator, OUTPUT, layout), RESULT_INVALID_ARGUMENT);
        EXPECT_TRUE(allocator.calls.empty());
    }
    // An entry array beyond 64 bits of size is out of memory, asked of no allocator.
    RecordingAllocator allocator;
    UpsampleTable* table = nullptr;
    // 2^32 * 2^30 entries still fit in 64 bits, but at 32 bytes each they come to 2^67 bytes. A
    // size computed without an overflow check would wrap to 0 and ask for a far too small block.
    EXPECT_EQ(CreateUpsampleTable(&table, &allocator, {uint64_t(1) << 32, uint64_t(1) << 30, 8}, SOURCE), RESULT_OUT_OF_MEMORY);
    EXPECT_TRUE(allocator.calls.empty());
}

TEST(DestroyUpsampleTable, ReturnsTheEntriesThenTheRecord)
{
    RecordingAllocator allocator;
    UpsampleTable* table = nullptr;
    ASSERT_EQ(CreateUpsampleTable(&table, &allocator, {3, 2, 20}, {2, 2, 8}), RESULT_OK);
    // Kept before the destroy call, because the record that holds this pointer is gone afterwards.
    // The order checked below follows from the same fact: the entries must be released while the
    // record can still be read.
    void* entries = table->entries;
    DestroyUpsampleTable(table, &allocator);
    ASSERT_EQ(allocator.calls.size(), 4u);
    EXPECT_EQ(allocator.calls[2].pointer, entries);
    EXPECT_EQ(allocator.calls[2].size, 3u * 2u * 32u);
    EXPECT_EQ(allocator.calls[3].pointer, table);
    EXPECT_EQ(allocator.calls[3].size, sizeof(UpsampleTable));
}

static uint32_t Word(const std::vector<uint8_t>& bytes, uint64_t offset)
{
    // Copying the bytes avoids an unaligned or wrongly typed read, since offsets into these byte
    // vectors needn't be multiples of four.
    uint32_t word;
    __builtin_memcpy(&word, &bytes[offset], 4);
    return word;
}

static void SetWord(std::vector<uint8_t>& bytes, uint64_t offset, uint32_t word)
{
    __builtin_memcpy(&bytes[offset], &word, 4);
}

TEST(Upsample, AddsWholeWordsWithoutClamping)
{
    // A 2x2 source summed into each pixel of a 3x2 output whose rows carry 8 padding bytes.
    RecordingAllocator allocator;
    UpsampleTable* table = nullptr;
    // With a source two pixels wide and high, x0 and y0 come out as 0 for every output pixel: even
    // the last column gives 0.999999, which drops to 0. All six pixels therefore sum the same four
    // samples.
    ASSERT_EQ(CreateUpsampleTable(&table, &allocator, {3, 2, 20}, {2, 2, 8}), RESULT_OK);
    struct Case { uint32_t samples[4]; uint32_t expected; };
    const Case cases[] = {
        {{0x3F3F3F, 0x3F3F3F, 0x3F3F3F, 0x3F3F3F}, 0xFCFCFC},   // background at full brightness
        {{0x000064, 0x000064, 0x000064, 0x000064}, 0x000190},   // blue 400: blue 144, green + 1
        {{0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}, 0x3FC0000},  // red carries into the top byte
        {{0x010203, 0x000000, 0x100000, 0x000001}, 0x110204},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> source(16);
        for (int32_t k = 0; k < 4; ++k) {
            SetWord(source, 4 * k, c.samples[k]);
        }
        // Two rows of 20 bytes: 12 bytes of pixels and then 8 of padding, which must still hold
        // 0xAB after the call.
        std::vector<uint8_t> destination(40, 0xAB);
        Upsample(table, source.data(), destination.data());
        for (uint64_t row = 0; row < 2; ++row) {
            for (uint64_t column = 0; column < 3; ++column) {
                EXPECT_EQ(Word(destination, row * 20 + 4 * column), c.expected);
            }
            for (uint64_t pad = 12; pad < 20; ++pad) {
                EXPECT_EQ(destination[row * 20 + pad], 0xAB);
            }
        }
    }
    DestroyUpsampleTable(table, &allocator);
}

TEST_F(UpsampleTableTest, SumsTheMappedBlockOfEveryPixel)
{
    std::vector<uint8_t> source(4096 * 576);
    for (uint64_t i = 0; i < source.size(); i += 4) {
        // The multiplier makes neighbouring words differ, so a wrong offset changes the sum. The
        // mask keeps each channel at 63 or less, so four samples reach at most 252 and no channel
        // carries into the next.
        SetWord(source, i, static_cast<uint32_t>(i * 2654435761u) & 0x3F3F3F);
    }
    std::vector<uint8_t> destination(7680 * 1080);
    Upsample(table, source.data(), destination.data());
    for (uint64_t i = 0; i < 1080; i += 13) {
        for (uint64_t j = 0; j < 1920; j += 11) {
            const UpsampleEntry& e = Entry(j, i);
            uint32_t sum = Word(source, e.offsets[0]) + Word(source, e.offsets[1]) + Word(source, e.offsets[2]) +
                           Word(source, e.offsets[3]);
            ASSERT_EQ(Word(destination, i * 7680 + 4 * j), sum) << j << "," << i;
        }
    }
}

TEST(CreateUpsampleTable, EveryEntryFollowsTheMapping)
{
    // x0 and y0 of every pixel, computed on their own in double precision.
    struct Case { ImageLayout output, source; };
    const Case cases[] = {{OUTPUT, SOURCE}, {{3, 2, 20}, {2, 2, 8}}, {{17, 9, 80}, {5, 4, 24}}, {{2, 31, 8}, {9, 7, 40}}};
    for (const Case& c : cases) {
        RecordingAllocator allocator;
        UpsampleTable* table = nullptr;
        ASSERT_EQ(CreateUpsampleTable(&table, &allocator, c.output, c.source), RESULT_OK);
        // The small amount taken off keeps the last pixel inside. For 1024 columns the factor is
        // 1022.999999, so the last x0 is 1022 and its right neighbour is 1023; with exactly 1023
        // the neighbour would lie outside the row.
        double scaleX = (static_cast<double>(c.source.width) - 0.000001) - 1.0;
        double scaleY = (static_cast<double>(c.source.height) - 0.000001) - 1.0;
        for (uint64_t i = 0; i < c.output.height; ++i) {
            uint64_t y0 = static_cast<uint64_t>((static_cast<double>(i) / static_cast<double>(c.output.height - 1)) * scaleY);
            for (uint64_t j = 0; j < c.output.width; ++j) {
                uint64_t x0 = static_cast<uint64_t>((static_cast<double>(j) / static_cast<double>(c.output.width - 1)) * scaleX);
                uint64_t a = c.source.stride * y0 + 4 * x0;
                uint64_t b = c.source.stride * (y0 + 1) + 4 * x0;
                const UpsampleEntry& e = table->entries[i * c.output.width + j];
                ASSERT_TRUE(e.offsets[0] == a && e.offsets[1] == a + 4 && e.offsets[2] == b && e.offsets[3] == b + 4)
                    << c.output.width << "x" << c.output.height << " pixel " << j << "," << i;
            }
        }
        DestroyUpsampleTable(table, &allocator);
    }
}

TEST_F(UpsampleTableTest, StripsOfRowsWriteTheWholeImagesBytes)
{
    // Strips of 30 rows, as threads share them, and of 7 (the last one shorter), each drawn
    // on its own and in reverse order: together the bytes of one Upsample of the whole.
    std::vector<uint8_t> source(4096 * 576);
    for (uint64_t i = 0; i < source.size(); i += 4) {
        // These words aren't masked, so carries between channels and sums that wrap at 32 bits
        // have to agree between strips and whole as well.
        SetWord(source, i, static_cast<uint32_t>((i + 3) * 2654435761u));
    }
    std::vector<uint8_t> whole(7680 * 1080);
    Upsample(table, source.data(), whole.data());
    for (uint64_t rows : {uint64_t(30), uint64_t(7)}) {
        // Rows here have no padding, so any byte left at 0xAB by a gap between strips would show
        // up in the comparison with the whole image.
        std::vector<uint8_t> strips(whole.size(), 0xAB);
        // Starts at the last strip: for 7 rows, 1079 / 7 * 7 = 1078, which leaves a strip of 2.
        // The index is unsigned, so the loop has to break at 0 before the subtraction would wrap.
        for (uint64_t first = (1080 - 1) / rows * rows;; first -= rows) {
            uint64_t count = first + rows <= 1080 ? rows : 1080 - first;
            UpsampleTable strip = UpsampleTableRows(table, first, count);
            // The entries keep their offsets into the complete source, so the source pointer stays
            // put and only the destination moves on to the strip's first row.
            Upsample(&strip, source.data(), strips.data() + first * 7680);
            if (first == 0) {
                break;
            }
        }
        ASSERT_TRUE(strips == whole) << "strips of " << rows << " rows";
    }
}

TEST(Upsample, WritesEveryRowWhateverItsAlignmentAndWidth)
{
    // Rows whose pixels start anywhere against 16-byte lines, with widths around the
    // eight pixels that are written together; the padding after each row stays untouched.
    const uint64_t widths[] = {2, 7, 8, 9, 16, 23, 37};
    // A padding of 3 makes the stride odd, so each row of an image starts at a different
    // alignment; the multiples of four keep the rows' starts a whole number of pixels apart.
    const uint64_t paddings[] = {0, 4, 12, 3};
    for (uint64_t width : widths) {
        for (uint64_t padding : paddings) {
            const ImageLayout output = {width, 5, 4 * width + padding};
            const ImageLayout source = {11, 4, 48};
            RecordingAllocator allocator;
            UpsampleTable* table = nullptr;
            ASSERT_EQ(CreateUpsampleTable(&table, &allocator, output, source), RESULT_OK);
            std::vector<uint8_t> sourceBytes(source.stride * source.height);
            for (uint64_t i = 0; i < sourceBytes.size(); i += 4) {
                SetWord(sourceBytes, i, static_cast<uint32_t>((i + 1) * 2654435761u));
            }
            for (uint64_t shift = 0; shift < 16; ++shift) {
                std::vector<uint8_t> bytes(output.stride * output.height + 64, 0xAB);
                // The bracket is 1 to 16, never 0, so there is always a byte before the
                // destination to check. Together with the shift it uses at most 31 of the 64 spare
                // bytes.
                uint8_t* destination = bytes.data() + (16 - reinterpret_cast<uintptr_t>(bytes.data()) % 16) + shift;
                Upsample(table, sourceBytes.data(), destination);
                for (uint64_t i = 0; i < output.height; ++i) {
                    for (uint64_t j = 0; j < width; ++j) {
                        const UpsampleEntry& e = table->entries[i * width + j];
                        uint32_t sum = Word(sourceBytes, e.offsets[0]) + Word(sourceBytes, e.offsets[1]) +
                                       Word(sourceBytes, e.offsets[2]) + Word(sourceBytes, e.offsets[3]);
                        uint32_t word;
                        __builtin_memcpy(&word, destination + i * output.stride + 4 * j, 4);
                        ASSERT_EQ(word, sum) << width << "+" << padding << " shift " << shift << ": " << j << "," << i;
                    }
                    for (uint64_t pad = 4 * width; pad < output.stride; ++pad) {
                        ASSERT_EQ(destination[i * output.stride + pad], 0xAB) << width << " shift " << shift;
                    }
                }
                EXPECT_EQ(destination[-1], 0xAB);
            }
            DestroyUpsampleTable(table, &allocator);
        }
    }
}
