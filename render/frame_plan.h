// The cut of one frame into jobs, the same on every host: bands, their parts, strips and what each strip reads.
#pragma once

#include "render/frame_sizes.h"

// The internal frame's rows in bands: four times as many as the eight threads, so that a
// thread that drew a slow band still finds work.
constexpr uint64_t BAND_COUNT = 32;

// Where every thread takes a frame's jobs from shared counters (the page), each band is drawn
// in parts, so that the last jobs of a frame are short and no thread waits long for the
// others. The picture does not depend on the cut.
constexpr uint32_t BAND_PARTS = 3;
constexpr uint32_t BAND_PART_COUNT = BAND_COUNT * BAND_PARTS;

// The output image in strips of rows: each is upsampled once the bands it reads (two or three
// of them) are drawn, so that the upsample is shared by every thread too.
constexpr uint64_t STRIP_ROWS = 30;
constexpr uint64_t STRIP_COUNT = OUTPUT_LAYOUT.height / STRIP_ROWS;
static_assert(OUTPUT_LAYOUT.height % STRIP_ROWS == 0, "the strips cover the image");
static_assert(BAND_COUNT <= 32, "a strip's bands fit in one word, one bit each");

// Rows [first, end) of an image.
struct RowSpan {
    uint64_t first;
    uint64_t end;
};

// Band `band` of a frame of `height` rows, from the top: height / BAND_COUNT rows each, the
// first height % BAND_COUNT bands one row more. Bands are empty where the frame has fewer
// rows than bands.
constexpr RowSpan BandRows(uint64_t height, uint64_t band)
{
    uint64_t baseRows = height / BAND_COUNT;
    uint64_t longerBands = height % BAND_COUNT;
    uint64_t first = band * baseRows + (band < longerBands ? band : longerBands);
    return {first, first + baseRows + (band < longerBands ? 1 : 0)};
}

// Part `part` (below BAND_PARTS) of a band's rows, cut as evenly as they go.
constexpr RowSpan BandPartRows(RowSpan band, uint32_t part)
{
    uint64_t rows = band.end - band.first;
    return {band.first + rows * part / BAND_PARTS, band.first + rows * (part + 1) / BAND_PARTS};
}

// The output rows of strip `strip` (below STRIP_COUNT).
constexpr RowSpan StripRows(uint64_t strip)
{
    return {strip * STRIP_ROWS, strip * STRIP_ROWS + STRIP_ROWS};
}

// The internal rows a strip's upsample reads: from the row its first output row maps to down
// to the one below the row its last output row maps to (the mapping only grows).
constexpr RowSpan StripSourceRows(uint64_t strip)
{
    RowSpan rows = StripRows(strip);
    double scale = UpsampleScale(INTERNAL_LAYOUT.height);
    return {UpsampleSourceIndex(rows.first, OUTPUT_LAYOUT.height, scale),
            UpsampleSourceIndex(rows.end - 1, OUTPUT_LAYOUT.height, scale) + 2};
}

// Bit k set when the strip reads a row of band k: its upsample may start once those are drawn.
constexpr uint32_t StripBands(uint64_t strip)
{
    RowSpan source = StripSourceRows(strip);
    uint32_t bands = 0;
    for (uint64_t k = 0; k < BAND_COUNT; ++k) {
        RowSpan band = BandRows(INTERNAL_LAYOUT.height, k);
        if (band.first < source.end && source.first < band.end) {
            bands |= uint32_t(1) << k;
        }
    }
    return bands;
}

// The demo's frame: the bands each strip reads, worked out once when the program is built.
struct FramePlan {
    uint32_t stripBands[STRIP_COUNT];
};

constexpr FramePlan PlanFrame()
{
    FramePlan plan = {};
    for (uint64_t strip = 0; strip < STRIP_COUNT; ++strip) {
        plan.stripBands[strip] = StripBands(strip);
    }
    return plan;
}

inline constexpr FramePlan FRAME_PLAN = PlanFrame();
