// The frame's plan: band parts and strips cover their images, and each strip names exactly the bands it reads.
#include "render/frame_core.h"
#include "render/frame_plan.h"
#include "tests/support/recording_allocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The spans must follow each other from `first` to `end` with no gap and no overlap.
void ExpectTiling(const std::vector<RowSpan>& spans, uint64_t first, uint64_t end, const char* what)
{
    uint64_t at = first;
    for (const RowSpan& span : spans) {
        EXPECT_EQ(span.first, at) << what;
        EXPECT_LE(span.first, span.end) << what;
        at = span.end;
    }
    EXPECT_EQ(at, end) << what;
}

} // namespace

TEST(FramePlan, BandPartsAndStripsCoverTheirImages)
{
    // The bands themselves: FillBandJobs' test.
    for (uint64_t height : {576, 40, 20}) {
        for (uint64_t k = 0; k < BAND_COUNT; ++k) {
            RowSpan band = BandRows(height, k);
            std::vector<RowSpan> parts;
            for (uint32_t part = 0; part < BAND_PARTS; ++part) {
                parts.push_back(BandPartRows(band, part));
            }
            ExpectTiling(parts, band.first, band.end, "a band's parts");
        }
    }
    std::vector<RowSpan> strips;
    for (uint64_t strip = 0; strip < STRIP_COUNT; ++strip) {
        strips.push_back(StripRows(strip));
    }
    ExpectTiling(strips, 0, OUTPUT_LAYOUT.height, "the strips");
}

TEST(FramePlan, EachStripNamesExactlyTheBandsOfTheRowsItsUpsampleReads)
{
    // The rows read, from the separable table as the page builds it: each output row reads
    // its source row and the one below.
    RecordingAllocator allocator;
    UpsampleOffsets* offsets = nullptr;
    ASSERT_EQ(CreateUpsampleOffsets(&offsets, &allocator, OUTPUT_LAYOUT, INTERNAL_LAYOUT), RESULT_OK);
    for (uint64_t strip = 0; strip < STRIP_COUNT; ++strip) {
        uint32_t bands = 0;
        RowSpan rows = StripRows(strip);
        for (uint64_t i = rows.first; i < rows.end; ++i) {
            for (uint64_t source : {offsets->rows[i] / INTERNAL_STRIDE, offsets->rows[i] / INTERNAL_STRIDE + 1}) {
                for (uint64_t k = 0; k < BAND_COUNT; ++k) {
                    RowSpan band = BandRows(INTERNAL_HEIGHT, k);
                    if (band.first <= source && source < band.end) {
                        bands |= uint32_t(1) << k;
                    }
                }
            }
        }
        EXPECT_EQ(FRAME_PLAN.stripBands[strip], bands) << "strip " << strip;
    }
    DestroyUpsampleOffsets(offsets, &allocator);
}

TEST(FramePlan, AStripNeedsNoRowBeyondItsBands)
{
    // Every row outside a strip's bands spoiled: its upsample, with either form of the table,
    // still writes the words it writes from the whole frame.
    for (CoreUpsampleBuilder build : {CreateCoreUpsampleTable, CreateCoreUpsampleOffsets}) {
        RecordingAllocator allocator;
        CameraState camera = {};
        FrameCore core;
        ASSERT_EQ(CreateFrameCore(&core, &allocator, &camera, build), RESULT_OK);
        std::vector<uint8_t> frame(FRAME_BUFFER_SIZE);
        for (uint64_t i = 0; i < FRAME_BUFFER_SIZE; ++i) {
            frame[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
        }
        std::vector<uint8_t> whole(OUTPUT_IMAGE_SIZE);
        std::vector<uint8_t> spoiled(OUTPUT_IMAGE_SIZE);
        for (uint64_t strip = 0; strip < STRIP_COUNT; ++strip) {
            __builtin_memcpy(core.frameBuffer, frame.data(), FRAME_BUFFER_SIZE);
            UpsampleCoreStrip(&core, whole.data(), strip);
            for (uint64_t k = 0; k < BAND_COUNT; ++k) {
                if ((FRAME_PLAN.stripBands[strip] >> k & 1) == 0) {
                    RowSpan band = BandRows(INTERNAL_HEIGHT, k);
                    __builtin_memset(core.frameBuffer + band.first * INTERNAL_STRIDE, 0xA5,
                                     (band.end - band.first) * INTERNAL_STRIDE);
                }
            }
            UpsampleCoreStrip(&core, spoiled.data(), strip);
            RowSpan rows = StripRows(strip);
            uint64_t offset = rows.first * OUTPUT_LAYOUT.stride;
            uint64_t size = (rows.end - rows.first) * OUTPUT_LAYOUT.stride;
            EXPECT_EQ(0, __builtin_memcmp(whole.data() + offset, spoiled.data() + offset, size)) << "strip " << strip;
        }
        DestroyFrameCore(&core);
    }
}
