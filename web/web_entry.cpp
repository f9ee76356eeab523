// The web module's entry: the functions the page, its workers and the tests call.
//
// Exports (all on the page's thread unless said otherwise):
//   holbrix_start() -> result               builds a run from the start of the demo: 0, or a ResultCode
//   holbrix_prepare_frame(elapsed µs) -> 1  advances clock, timeline, camera and light and cuts the bands;
//                                           1 when the timeline asks to quit, else 0
//   holbrix_render_band(band)               draws one band of the prepared frame (any thread)
//   holbrix_render_band_part(band, part)    draws one part of a band (any thread)
//   holbrix_band_parts()                    parts of a band
//   holbrix_finish_strip(strip)             upsamples one strip and converts it to RGBA (any thread)
//   holbrix_internal_pixels()               the internal frame's address
//   holbrix_output_pixels()                 the output image's address (colour words)
//   holbrix_rgba_pixels()                   the output image's address as canvas RGBA
//   holbrix_camera()                        the camera position's address (three int32)
//   holbrix_clock(), holbrix_scene()        the demo clock (16.16 seconds) and the scene on show
//   holbrix_internal_width(), holbrix_internal_height()   1024 x 576
//   holbrix_output_width(), holbrix_output_height()       1920 x 1080
//   holbrix_band_count()                    bands of a frame
//   holbrix_strip_count()                   strips of the output image
//   holbrix_strip_bands(strip)              the bands a strip reads, one bit each
//   holbrix_scene_count()                   scenes of the demo
//   holbrix_demo_end()                      the clock past which the last scene asks to quit
//   holbrix_frame_interval_ms(state)        0: with the focus, 1: visible without it
//   holbrix_max_workers()                   worker threads besides the page's
//   holbrix_worker_stack_size()             bytes of each worker's stack
//   holbrix_enter_worker(index)             a worker instance's first call: its own stack
//   holbrix_stack_address()                 an address on the calling thread's stack (any thread)
//   holbrix_memory_bytes()                  the memory's current size
//
// Memory layout of the one shared memory:
//   0 .. STACK_SIZE                     the page thread's stack (wasm-ld --stack-first: an
//                                       overflow runs below 0 and traps instead of writing data)
//   data and zeroed data                constants, the run's state, the band records, and
//                                       workerStacks: one stack of STACK_SIZE per worker,
//                                       entered by holbrix_enter_worker
//   __heap_base .. memory.size          the heap (WebHeap): world, ray table, upsample
//                                       offsets and the three images
// The stack size comes from web/CMakeLists.txt, which hands it to the linker as well; the
// memory's first and largest page counts are set there too and must be the ones worked out
// below from the blocks (the build stops otherwise). The memory starts with everything a run
// needs, 409 pages (26.8 MB); it would grow only for the scratch block a scene change's
// terrain takes on top, which fits in the last of them. __wasm_init_memory fills data and
// zeroed data on the first instance only; later instances (the workers) find them as the
// page thread left them.
#include "render/demo_run.h"
#include "render/frame_pacing.h"
#include "render/height_field.h"
#include "render/ray_table.h"
#include "web/canvas_pixels.h"
#include "web/web_heap.h"

#define HOLBRIX_EXPORT(name) extern "C" __attribute__((export_name(#name)))

extern "C" void SetStackPointer(uintptr_t top); // stack_pointer.S

constexpr int32_t MAX_WORKERS = static_cast<int32_t>(RENDERER_WORKER_COUNT);
constexpr uint64_t STACK_SIZE = HOLBRIX_WEB_STACK_SIZE;
static_assert(STACK_SIZE % 16 == 0, "stacks keep 16-byte alignment");

alignas(16) constinit static uint8_t workerStacks[MAX_WORKERS][STACK_SIZE] = {};

// The memory's size, in 64 KiB pages, from what lies in it. Every heap block may start up
// to 16 bytes after the one before for its alignment; the data besides the stacks (the
// run's state and band records, constants) is a few KiB.
constexpr uint64_t WASM_PAGE_SIZE = 65536;
constexpr uint64_t BLOCK_ALIGNMENT_SLACK = 16;
constexpr uint64_t OTHER_DATA_BYTES = 64 * 1024;
constexpr uint64_t RAY_TABLE_BYTES = sizeof(RayTable) + RAY_TABLE_WIDTH * RAY_TABLE_HEIGHT * sizeof(Vec3);
constexpr uint64_t RUN_BLOCKS_BYTES =
    sizeof(VoxelWorld) + RAY_TABLE_BYTES + SeparableUpsampleBlockSize(OUTPUT_LAYOUT.width, OUTPUT_LAYOUT.height) +
    FRAME_BUFFER_SIZE + 2 * OUTPUT_IMAGE_SIZE + 6 * BLOCK_ALIGNMENT_SLACK;
constexpr uint64_t START_BYTES = STACK_SIZE + sizeof(workerStacks) + OTHER_DATA_BYTES + RUN_BLOCKS_BYTES;
// A scene change builds its terrain with a scratch block on top of everything else.
constexpr uint64_t PEAK_BYTES = START_BYTES + sizeof(HeightField) + BLOCK_ALIGNMENT_SLACK;
constexpr uint64_t Pages(uint64_t bytes)
{
    return (bytes + WASM_PAGE_SIZE - 1) / WASM_PAGE_SIZE;
}

// Names both counts in the compiler's message when web/CMakeLists.txt's are not these.
template <uint64_t needed, uint64_t set>
struct PagesAsNeeded {
    static_assert(needed == set, "web/CMakeLists.txt's page counts are not what the memory's layout needs");
    static constexpr bool holds = true;
};
static_assert(PagesAsNeeded<Pages(START_BYTES), HOLBRIX_WEB_INITIAL_PAGES>::holds);
static_assert(PagesAsNeeded<Pages(PEAK_BYTES), HOLBRIX_WEB_MAXIMUM_PAGES>::holds);
// The SIMD walk compares addresses as signed 32-bit numbers: every address must lie below
// 2^31, and so must the memory's size that holbrix_memory_bytes returns.
static_assert(HOLBRIX_WEB_MAXIMUM_PAGES * WASM_PAGE_SIZE < (uint64_t(1) << 31), "the memory must end below 2^31");

// One run of the demo, written on the page's thread between frames.
struct WebRun {
    DemoRun demo;        // its output image holds the colour words the other builds hash
    uint8_t* rgbaPixels; // the same image as canvas RGBA
    uint32_t stripBands[STRIP_COUNT]; // the bands each strip reads: bit k for band k
    bool built;    // core and both images exist
    bool prepared; // the bands hold a prepared frame of this run
};

constinit static WebHeap heap;
constinit static WebRun run = {};

static void ReleaseRun()
{
    if (run.rgbaPixels) {
        heap.Free(run.rgbaPixels, OUTPUT_IMAGE_SIZE);
    }
    DestroyDemoRun(&run.demo);
    run = {};
    heap.Reset(); // nothing is left on the heap: the next run starts at its base
}

static_assert(BAND_COUNT <= 32, "a strip's bands fit in one word");

// A strip reads the internal rows its first output row maps to down to the row below the one
// its last output row maps to; the bands holding any of them must be drawn before it.
static void FindStripBands()
{
    BandJob bands[BAND_COUNT];
    FillCoreBands(&run.demo.core, bands);
    const UpsampleOffsets* offsets = run.demo.core.upsampleOffsets;
    for (uint64_t strip = 0; strip < STRIP_COUNT; ++strip) {
        uint64_t top = offsets->rows[strip * STRIP_ROWS] / INTERNAL_LAYOUT.stride;
        uint64_t bottom = offsets->rows[strip * STRIP_ROWS + STRIP_ROWS - 1] / INTERNAL_LAYOUT.stride + 1;
        uint32_t mask = 0;
        for (uint64_t k = 0; k < BAND_COUNT; ++k) {
            if (bands[k].firstRow <= bottom && top < bands[k].endRow) {
                mask |= 1u << k;
            }
        }
        run.stripBands[strip] = mask;
    }
}

HOLBRIX_EXPORT(holbrix_start) ResultCode holbrix_start()
{
    ReleaseRun();
    // The separable table: 24 KB of offsets instead of the 66 MB of entries, the same words.
    ResultCode result = CreateDemoRun(&run.demo, &heap, CreateCoreUpsampleOffsets);
    if (result == RESULT_OK) {
        run.rgbaPixels = static_cast<uint8_t*>(heap.Allocate(OUTPUT_IMAGE_SIZE, 16, nullptr));
        if (!run.rgbaPixels) {
            result = RESULT_OUT_OF_MEMORY;
        }
    }
    if (result != RESULT_OK) {
        ReleaseRun();
        return result;
    }
    FindStripBands();
    run.built = true;
    return RESULT_OK;
}

HOLBRIX_EXPORT(holbrix_prepare_frame) int32_t holbrix_prepare_frame(uint64_t elapsedMicroseconds)
{
    if (!run.built) {
        return 0;
    }
    bool quit = PrepareDemoFrame(&run.demo, elapsedMicroseconds);
    run.prepared = true;
    return quit ? 1 : 0;
}

HOLBRIX_EXPORT(holbrix_render_band) void holbrix_render_band(int32_t band)
{
    if (run.prepared && band >= 0 && band < static_cast<int32_t>(BAND_COUNT)) {
        RenderBand(&run.demo.bands[band]);
    }
}

// The threads take each band in parts, so that the last jobs of a frame are short and no
// thread waits long for the others: the frame's picture does not depend on the cut.
constexpr int32_t BAND_PARTS = 3;

// Draws part `part` (0 .. BAND_PARTS - 1) of a band: its rows cut as evenly as they go.
HOLBRIX_EXPORT(holbrix_render_band_part) void holbrix_render_band_part(int32_t band, int32_t part)
{
    if (!run.prepared || band < 0 || band >= static_cast<int32_t>(BAND_COUNT) || part < 0 || part >= BAND_PARTS) {
        return;
    }
    BandJob job = run.demo.bands[band];
    uint64_t rows = job.endRow - job.firstRow;
    uint64_t first = job.firstRow + rows * static_cast<uint64_t>(part) / BAND_PARTS;
    job.endRow = job.firstRow + rows * static_cast<uint64_t>(part + 1) / BAND_PARTS;
    job.firstRow = first;
    RenderBand(&job);
}

HOLBRIX_EXPORT(holbrix_band_parts) int32_t holbrix_band_parts()
{
    return BAND_PARTS;
}

// ConvertToCanvasRgba takes whole 16-byte blocks from 16-byte boundaries.
static_assert(OUTPUT_LAYOUT.stride % 16 == 0, "every strip starts 16-byte aligned");
static_assert(STRIP_ROWS * OUTPUT_LAYOUT.width % 4 == 0, "every strip is whole 16-byte blocks");

// Upsamples the rows of one strip and converts them to canvas RGBA. Needs the strip's bands
// drawn (holbrix_strip_bands).
HOLBRIX_EXPORT(holbrix_finish_strip) void holbrix_finish_strip(int32_t strip)
{
    if (!run.built || strip < 0 || strip >= static_cast<int32_t>(STRIP_COUNT)) {
        return;
    }
    UpsampleCoreStrip(&run.demo.core, run.demo.outputPixels, static_cast<uint64_t>(strip));
    uint64_t offset = static_cast<uint64_t>(strip) * STRIP_ROWS * OUTPUT_LAYOUT.stride;
    ConvertToCanvasRgba(run.demo.outputPixels + offset, run.rgbaPixels + offset, STRIP_ROWS * OUTPUT_LAYOUT.width);
}

HOLBRIX_EXPORT(holbrix_internal_pixels) uint8_t* holbrix_internal_pixels()
{
    return run.demo.core.frameBuffer;
}

HOLBRIX_EXPORT(holbrix_output_pixels) uint8_t* holbrix_output_pixels()
{
    return run.demo.outputPixels;
}

HOLBRIX_EXPORT(holbrix_rgba_pixels) uint8_t* holbrix_rgba_pixels()
{
    return run.rgbaPixels;
}

HOLBRIX_EXPORT(holbrix_camera) Vec3* holbrix_camera()
{
    return &run.demo.camera.position;
}

HOLBRIX_EXPORT(holbrix_clock) int32_t holbrix_clock()
{
    return demoClock;
}

HOLBRIX_EXPORT(holbrix_scene) int32_t holbrix_scene()
{
    return sceneIndex;
}

HOLBRIX_EXPORT(holbrix_internal_width) int32_t holbrix_internal_width()
{
    return static_cast<int32_t>(INTERNAL_LAYOUT.width);
}

HOLBRIX_EXPORT(holbrix_internal_height) int32_t holbrix_internal_height()
{
    return static_cast<int32_t>(INTERNAL_LAYOUT.height);
}

HOLBRIX_EXPORT(holbrix_output_width) int32_t holbrix_output_width()
{
    return static_cast<int32_t>(OUTPUT_LAYOUT.width);
}

HOLBRIX_EXPORT(holbrix_output_height) int32_t holbrix_output_height()
{
    return static_cast<int32_t>(OUTPUT_LAYOUT.height);
}

HOLBRIX_EXPORT(holbrix_band_count) int32_t holbrix_band_count()
{
    return static_cast<int32_t>(BAND_COUNT);
}

HOLBRIX_EXPORT(holbrix_strip_count) int32_t holbrix_strip_count()
{
    return static_cast<int32_t>(STRIP_COUNT);
}

// The bands strip `strip` reads, bit k for band k (bit 31 makes the number negative); 0 for a
// strip that does not exist or before the first start.
HOLBRIX_EXPORT(holbrix_strip_bands) int32_t holbrix_strip_bands(int32_t strip)
{
    if (strip < 0 || strip >= static_cast<int32_t>(STRIP_COUNT)) {
        return 0;
    }
    return static_cast<int32_t>(run.stripBands[strip]);
}

HOLBRIX_EXPORT(holbrix_scene_count) int32_t holbrix_scene_count()
{
    return SCENE_COUNT;
}

HOLBRIX_EXPORT(holbrix_demo_end) int32_t holbrix_demo_end()
{
    return DEMO_END;
}

// The page's two visible states, paced as the Windows application paces its window; -1 for
// any other state.
HOLBRIX_EXPORT(holbrix_frame_interval_ms) int32_t holbrix_frame_interval_ms(int32_t state)
{
    if (state == 0) {
        return static_cast<int32_t>(FRAME_INTERVAL_FOCUSED_MS);
    }
    if (state == 1) {
        return static_cast<int32_t>(FRAME_INTERVAL_UNFOCUSED_MS);
    }
    return -1;
}

HOLBRIX_EXPORT(holbrix_max_workers) int32_t holbrix_max_workers()
{
    return MAX_WORKERS;
}

HOLBRIX_EXPORT(holbrix_worker_stack_size) int32_t holbrix_worker_stack_size()
{
    return static_cast<int32_t>(STACK_SIZE);
}

// A worker instance's first call. Needs no stack itself: it only moves the stack pointer
// (a stack frame here would be restored on return, undoing the move).
HOLBRIX_EXPORT(holbrix_enter_worker) void holbrix_enter_worker(int32_t index)
{
    if (index < 0 || index >= MAX_WORKERS) {
        __builtin_trap();
    }
    SetStackPointer(reinterpret_cast<uintptr_t>(workerStacks[index] + STACK_SIZE));
}

// Only the number of an address: the local it names is gone once the caller returns.
__attribute__((noinline)) static int32_t AddressNumber(volatile uint8_t* address)
{
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(address));
}

// The address of a local of this call (volatile, so it lies in memory): inside the stack the
// calling thread runs on.
HOLBRIX_EXPORT(holbrix_stack_address) int32_t holbrix_stack_address()
{
    volatile uint8_t local = 0;
    return AddressNumber(&local);
}

HOLBRIX_EXPORT(holbrix_memory_bytes) int32_t holbrix_memory_bytes()
{
    return static_cast<int32_t>(__builtin_wasm_memory_size(0) * WASM_PAGE_SIZE);
}
