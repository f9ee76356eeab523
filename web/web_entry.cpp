// The web module's entry: the functions the page, its workers and the tests call.
//
// Memory layout of the one shared memory (the numbers are set in web/CMakeLists.txt, which
// hands them to the linker, to this file and to the page's memory_layout.js):
//   0 .. HOLBRIX_WEB_STACK_SIZE         the page thread's stack (wasm-ld --stack-first: an
//                                       overflow runs below 0 and traps instead of writing data)
//   data and zeroed data                constants, the run's state, the band records, and
//                                       workerStacks: one stack of HOLBRIX_WEB_STACK_SIZE per
//                                       worker, entered by holbrix_enter_worker
//   __heap_base .. memory.size          the heap (WebHeap): world, tables, the three images
//                                       (about 92 MB), grown with memory.grow up to
//                                       HOLBRIX_WEB_MAXIMUM_PAGES pages (the import's maximum)
// The memory starts with HOLBRIX_WEB_INITIAL_PAGES pages, the least that holds everything
// below __heap_base. __wasm_init_memory fills data and zeroed data on the first instance
// only; later instances (the workers) find them as the page thread left them.
#include "render/frame_core.h"
#include "web/canvas_pixels.h"
#include "web/web_heap.h"

#define HOLBRIX_EXPORT(name) extern "C" __attribute__((export_name(#name)))

extern "C" void SetStackPointer(uintptr_t top); // stack_pointer.S

constexpr int32_t MAX_WORKERS = 7; // with the page's thread, the demo's eight threads
constexpr uint64_t STACK_SIZE = HOLBRIX_WEB_STACK_SIZE;
static_assert(STACK_SIZE % 16 == 0, "stacks keep 16-byte alignment");

alignas(16) constinit static uint8_t workerStacks[MAX_WORKERS][STACK_SIZE] = {};

// One run of the demo, written on the page's thread between frames.
struct WebRun {
    FrameCore core;
    CameraState camera;
    uint8_t* outputPixels; // OUTPUT_LAYOUT colour words: what the other builds hash
    uint8_t* rgbaPixels;   // the same image as canvas RGBA
    BandJob bands[BAND_COUNT];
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
    if (run.outputPixels) {
        heap.Free(run.outputPixels, OUTPUT_IMAGE_SIZE);
    }
    if (run.core.allocator) {
        DestroyFrameCore(&run.core);
    }
    run = {};
    heap.Reset(); // nothing is left on the heap: the next run starts at its base
}

HOLBRIX_EXPORT(holbrix_start) ResultCode holbrix_start()
{
    ReleaseRun();
    ResetTimeline(); // from its start, as a new process has it
    ResultCode result = CreateFrameCore(&run.core, &heap, &run.camera);
    if (result == RESULT_OK) {
        run.outputPixels = static_cast<uint8_t*>(heap.Allocate(OUTPUT_IMAGE_SIZE, 16, nullptr));
        run.rgbaPixels = static_cast<uint8_t*>(heap.Allocate(OUTPUT_IMAGE_SIZE, 16, nullptr));
        if (!run.outputPixels || !run.rgbaPixels) {
            result = RESULT_OUT_OF_MEMORY;
        }
    }
    if (result != RESULT_OK) {
        ReleaseRun();
        return result;
    }
    run.built = true;
    return RESULT_OK;
}

HOLBRIX_EXPORT(holbrix_prepare_frame) int32_t holbrix_prepare_frame(uint64_t elapsedMicroseconds)
{
    if (!run.built) {
        return 0;
    }
    bool quit = PrepareCoreFrame(&run.core, elapsedMicroseconds);
    FillCoreBands(&run.core, run.bands);
    run.prepared = true;
    return quit ? 1 : 0;
}

HOLBRIX_EXPORT(holbrix_band_count) int32_t holbrix_band_count()
{
    return BAND_COUNT;
}

HOLBRIX_EXPORT(holbrix_render_band) void holbrix_render_band(int32_t band)
{
    if (run.prepared && band >= 0 && band < static_cast<int32_t>(BAND_COUNT)) {
        RenderBand(&run.bands[band]);
    }
}

// The output image in strips of rows, so that every thread can take a share of the frame's
// last steps once its bands are drawn: 36 strips of 30 rows, each a whole number of 16-byte
// blocks, as ConvertToCanvasRgba wants.
constexpr uint64_t STRIP_ROWS = 30;
constexpr int32_t STRIP_COUNT = static_cast<int32_t>(OUTPUT_LAYOUT.height / STRIP_ROWS);
static_assert(OUTPUT_LAYOUT.height % STRIP_ROWS == 0, "the strips cover the image");
static_assert(OUTPUT_LAYOUT.stride % 16 == 0, "every strip starts 16-byte aligned");

HOLBRIX_EXPORT(holbrix_strip_count) int32_t holbrix_strip_count()
{
    return STRIP_COUNT;
}

// Upsamples the rows of one strip (the same words UpsampleCoreFrame writes there) and converts
// them to canvas RGBA. Needs every band of the frame drawn: a strip reads internal rows of
// two bands.
HOLBRIX_EXPORT(holbrix_finish_strip) void holbrix_finish_strip(int32_t strip)
{
    if (!run.built || strip < 0 || strip >= STRIP_COUNT) {
        return;
    }
    uint64_t first = static_cast<uint64_t>(strip) * STRIP_ROWS;
    UpsampleTable rows = UpsampleTableRows(run.core.upsampleTable, first, STRIP_ROWS);
    uint64_t offset = first * OUTPUT_LAYOUT.stride;
    Upsample(&rows, run.core.frameBuffer, run.outputPixels + offset);
    ConvertToCanvasRgba(run.outputPixels + offset, run.rgbaPixels + offset, STRIP_ROWS * OUTPUT_LAYOUT.width);
}

HOLBRIX_EXPORT(holbrix_internal_pixels) uint8_t* holbrix_internal_pixels()
{
    return run.core.frameBuffer;
}

HOLBRIX_EXPORT(holbrix_output_pixels) uint8_t* holbrix_output_pixels()
{
    return run.outputPixels;
}

HOLBRIX_EXPORT(holbrix_rgba_pixels) uint8_t* holbrix_rgba_pixels()
{
    return run.rgbaPixels;
}

HOLBRIX_EXPORT(holbrix_clock) int32_t holbrix_clock()
{
    return demoClock;
}

HOLBRIX_EXPORT(holbrix_scene) int32_t holbrix_scene()
{
    return sceneIndex;
}

HOLBRIX_EXPORT(holbrix_camera) Vec3* holbrix_camera()
{
    return &run.camera.position;
}

HOLBRIX_EXPORT(holbrix_max_workers) int32_t holbrix_max_workers()
{
    return MAX_WORKERS;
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

// (temporary stand-ins until the core branch lands)
HOLBRIX_EXPORT(holbrix_output_width) int32_t holbrix_output_width() { return static_cast<int32_t>(OUTPUT_LAYOUT.width); }
HOLBRIX_EXPORT(holbrix_output_height) int32_t holbrix_output_height() { return static_cast<int32_t>(OUTPUT_LAYOUT.height); }
HOLBRIX_EXPORT(holbrix_internal_width) int32_t holbrix_internal_width() { return static_cast<int32_t>(INTERNAL_LAYOUT.width); }
HOLBRIX_EXPORT(holbrix_internal_height) int32_t holbrix_internal_height() { return static_cast<int32_t>(INTERNAL_LAYOUT.height); }
HOLBRIX_EXPORT(holbrix_strip_rows) int32_t holbrix_strip_rows() { return static_cast<int32_t>(STRIP_ROWS); }
HOLBRIX_EXPORT(holbrix_scene_count) int32_t holbrix_scene_count() { return 3; }
HOLBRIX_EXPORT(holbrix_demo_end) int32_t holbrix_demo_end() { return DEMO_END; }
HOLBRIX_EXPORT(holbrix_frame_interval_ms) int32_t holbrix_frame_interval_ms(int32_t state) { return state == 0 ? 10 : 250; }
HOLBRIX_EXPORT(holbrix_memory_bytes) double holbrix_memory_bytes() { return static_cast<double>(__builtin_wasm_memory_size(0)) * 65536.0; }
HOLBRIX_EXPORT(holbrix_stack_address) uint32_t holbrix_stack_address() { volatile uint8_t probe = 0; return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&probe)); }
HOLBRIX_EXPORT(holbrix_worker_stack_size) int32_t holbrix_worker_stack_size() { return static_cast<int32_t>(STACK_SIZE); }
