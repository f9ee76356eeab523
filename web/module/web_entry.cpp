// The web module's entry: the functions the page, its workers and the tests call.
//
// On the page's thread:
//   holbrix_start() -> result                builds a run from the start of the demo: 0, or a
//                                            ResultCode
//   holbrix_open_frame_jobs(workers) -> session   the frame jobs for that many workers
//   holbrix_close_frame_jobs()               ends the session: its workers return
//   holbrix_start_frame(elapsed µs) -> quit  advances clock, timeline, camera and light, cuts the
//                                            bands and starts the frame's jobs on every thread;
//                                            1 when the timeline asks to quit, else 0
//   holbrix_frame_step() -> answer           takes one job of the frame, never waits: FRAME_FINISHED
//                                            or FRAME_WAITING (web/module/frame_jobs.h), or the
//                                            output rows finished from the top
//   holbrix_prepare_frame(elapsed µs) -> quit  the frame's steps without drawing it (a check's
//                                            frames that are not dumped, a benchmark's way to a scene)
//   holbrix_draw_bands()                     draws the prepared frame's bands on this thread alone
//                                            (the one-thread benchmark)
//   holbrix_internal_pixels(), holbrix_output_pixels(), holbrix_rgba_pixels()
//                                            the internal frame, the output image's colour words and
//                                            the same image as canvas RGBA
//   holbrix_camera()                         the camera position's address (three int32)
//   holbrix_clock(), holbrix_scene()         the demo clock (16.16 seconds) and the scene on show
//   holbrix_internal_width(), holbrix_internal_height()   1024 x 576
//   holbrix_output_width(), holbrix_output_height()       1920 x 1080
//   holbrix_scene_count(), holbrix_demo_end()             scenes, and the clock past which the
//                                            last one asks to quit
//   holbrix_frame_wait_ms(state, elapsed µs) the milliseconds still to wait in that AppState
//                                            before the next frame, 0 when its interval has passed
//                                            (render/frame_pacing.h)
//   holbrix_max_workers()                    worker threads besides the page's
//   holbrix_memory_bytes()                   the memory's size
// On a worker's thread:
//   holbrix_enter_worker(index) -> 0         a worker instance's first call: its own stack
//   holbrix_serve_frames(session, index) -> 0  takes its share of every frame until the session ends
// For the build, which writes them to the page's build_facts.js, and the tests:
//   holbrix_fact_count(), holbrix_fact_name(i), holbrix_fact_value(i), holbrix_fact_note(i)
//                                            the facts JavaScript relies on (module_facts.cpp)
// For the tests alone:
//   holbrix_test_words()                     the address of TestWords (web/module/test_words.h):
//                                            the frame jobs' words and the memory's layout
//                                            against its estimate
//
// An export called out of turn (before a run, a second frame while one is in flight, a
// worker index past the last) changes nothing and answers one of the MISUSE_ codes of
// web/module/misuse_codes.h, which the page turns into the demo's failure with the code's reason.
//
// Memory layout of the one shared memory:
//   0 .. STACK_SIZE                     the page thread's stack (wasm-ld --stack-first: an
//                                       overflow runs below 0 and traps instead of writing data)
//   data and zeroed data                constants, the run's state, the band records, the frame
//                                       jobs' words, and workerStacks: one stack of STACK_SIZE
//                                       per worker, entered by holbrix_enter_worker
//   __heap_base .. memory.size          the heap (WebHeap): world, ray table, upsample
//                                       offsets and the three images
// The stack size comes from web/CMakeLists.txt through web/module/web_memory.h, and the linker
// has it from there as well; the memory's first and largest page counts are set there too and
// must be the ones worked out below from the blocks (the build stops otherwise). The memory never grows: it starts with
// its largest size, 409 pages (26.8 MB), which holds everything a run needs and the scratch
// block a scene change's terrain takes on top. __wasm_init_memory fills data and zeroed data
// on the first instance only; later instances (the workers) find them as the page thread
// left them.
#include "render/demo_run.h"
#include "render/frame_pacing.h"
#include "render/height_field.h"
#include "render/ray_table.h"
#include "web/module/canvas_pixels.h"
#include "web/module/frame_jobs.h"
#include "web/module/misuse_codes.h"
#include "web/module/shared_words.h"
#include "web/module/test_words.h"
#include "web/module/web_heap.h"
#include "web/module/web_memory.h"

#define HOLBRIX_EXPORT(name) extern "C" __attribute__((export_name(#name)))

extern "C" void SetStackPointer(uintptr_t top); // stack_pointer.S

constexpr int32_t MAX_WORKERS = static_cast<int32_t>(MAX_FRAME_WORKERS);

alignas(16) constinit static uint8_t workerStacks[MAX_WORKERS][STACK_SIZE] = {};

// The memory's size, in 64 KiB pages, from what lies in it. Every heap block may start up
// to 16 bytes after the one before for its alignment; the data besides the stacks (the
// run's state and band records, constants) is a few KiB.
constexpr uint64_t BLOCK_ALIGNMENT_SLACK = 16;
constexpr uint64_t OTHER_DATA_BYTES = 64 * 1024;
constexpr uint64_t RAY_TABLE_BYTES = sizeof(RayTable) + RAY_TABLE_WIDTH * RAY_TABLE_HEIGHT * sizeof(Vec3);
constexpr uint64_t RUN_BLOCKS_BYTES =
    sizeof(VoxelWorld) + RAY_TABLE_BYTES + SeparableUpsampleBlockSize(OUTPUT_LAYOUT.width, OUTPUT_LAYOUT.height) +
    FRAME_BUFFER_SIZE + 2 * OUTPUT_IMAGE_SIZE + 6 * BLOCK_ALIGNMENT_SLACK;
constexpr uint64_t DATA_BYTES = STACK_SIZE + sizeof(workerStacks) + OTHER_DATA_BYTES; // below __heap_base
constexpr uint64_t START_BYTES = DATA_BYTES + RUN_BLOCKS_BYTES;
// A scene change builds its terrain with a scratch block on top of everything else.
constexpr uint64_t HEAP_PEAK_BYTES = RUN_BLOCKS_BYTES + sizeof(HeightField) + BLOCK_ALIGNMENT_SLACK;
constexpr uint64_t PEAK_BYTES = DATA_BYTES + HEAP_PEAK_BYTES;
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
static_assert(PagesAsNeeded<Pages(START_BYTES), MEMORY_INITIAL_PAGES>::holds);
static_assert(PagesAsNeeded<Pages(PEAK_BYTES), MEMORY_MAXIMUM_PAGES>::holds);

// One run of the demo, written on the page's thread between frames.
struct WebRun {
    DemoRun demo;        // its output image holds the colour words the other builds hash
    uint8_t* rgbaPixels; // the same image as canvas RGBA
    bool built;    // core and both images exist
    bool prepared; // the bands hold a prepared frame of this run
};

constinit static WebHeap heap;
constinit static WebRun run = {};
// Outside the run: a new run keeps the session and the workers that serve it.
constinit static FrameJobs frameJobs = {};

static void ReleaseRun()
{
    if (run.rgbaPixels) {
        heap.Free(run.rgbaPixels, OUTPUT_IMAGE_SIZE);
    }
    DestroyDemoRun(&run.demo);
    run = {};
    heap.Reset(); // nothing is left on the heap: the next run starts at its base
}

static bool FrameInFlight()
{
    return LoadWord(&frameJobs.inFlight) != 0;
}

HOLBRIX_EXPORT(holbrix_start) ResultCode holbrix_start()
{
    if (FrameInFlight()) {
        return MISUSE_FRAME_IN_FLIGHT;
    }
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
    run.built = true;
    return RESULT_OK;
}

// Draws part `part` of band `band` of the prepared frame.
static void DrawBandPart(uint32_t band, uint32_t part)
{
    BandJob job = run.demo.bands[band];
    RowSpan rows = BandPartRows({job.firstRow, job.endRow}, part);
    job.firstRow = rows.first;
    job.endRow = rows.end;
    RenderBand(&job);
}

// ConvertToCanvasRgba takes whole 16-byte blocks from 16-byte boundaries.
static_assert(OUTPUT_LAYOUT.stride % 16 == 0, "every strip starts 16-byte aligned");
static_assert(STRIP_ROWS * OUTPUT_LAYOUT.width % 4 == 0, "every strip is whole 16-byte blocks");

// Upsamples the rows of one strip and converts them to canvas RGBA; its bands are drawn.
static void FinishStrip(uint32_t strip)
{
    UpsampleCoreStrip(&run.demo.core, run.demo.outputPixels, strip);
    uint64_t offset = StripRows(strip).first * OUTPUT_LAYOUT.stride;
    ConvertToCanvasRgba(run.demo.outputPixels + offset, run.rgbaPixels + offset, STRIP_ROWS * OUTPUT_LAYOUT.width);
}

constexpr FrameWork FRAME_WORK = {DrawBandPart, FinishStrip};

// Workers besides the page's thread, at most MAX_WORKERS; answers the session's number.
HOLBRIX_EXPORT(holbrix_open_frame_jobs) int32_t holbrix_open_frame_jobs(int32_t workers)
{
    if (FrameInFlight()) {
        return MISUSE_FRAME_IN_FLIGHT;
    }
    if (workers < 0 || workers > MAX_WORKERS) {
        return MISUSE_WORKER_INDEX;
    }
    return static_cast<int32_t>(OpenFrameJobs(&frameJobs, static_cast<uint32_t>(workers)) & 0x7FFFFFFF);
}

HOLBRIX_EXPORT(holbrix_close_frame_jobs) int32_t holbrix_close_frame_jobs()
{
    CloseFrameJobs(&frameJobs);
    return 0;
}

// The steps before a frame's rays, on the page's thread; 1 when the timeline asks to quit.
static int32_t Prepare(uint64_t elapsedMicroseconds)
{
    bool quit = PrepareDemoFrame(&run.demo, elapsedMicroseconds);
    run.prepared = true;
    return quit ? 1 : 0;
}

HOLBRIX_EXPORT(holbrix_prepare_frame) int32_t holbrix_prepare_frame(uint64_t elapsedMicroseconds)
{
    if (!run.built) {
        return MISUSE_NO_RUN;
    }
    if (FrameInFlight()) {
        return MISUSE_FRAME_IN_FLIGHT;
    }
    return Prepare(elapsedMicroseconds);
}

HOLBRIX_EXPORT(holbrix_start_frame) int32_t holbrix_start_frame(uint64_t elapsedMicroseconds)
{
    if (!run.built) {
        return MISUSE_NO_RUN;
    }
    if (FrameInFlight()) {
        return MISUSE_FRAME_IN_FLIGHT;
    }
    int32_t quit = Prepare(elapsedMicroseconds);
    StartFrameJobs(&frameJobs);
    return quit;
}

HOLBRIX_EXPORT(holbrix_frame_step) int32_t holbrix_frame_step()
{
    if (!FrameInFlight()) {
        return MISUSE_NO_FRAME;
    }
    return FrameJobsStep(&frameJobs, FRAME_WORK);
}

HOLBRIX_EXPORT(holbrix_draw_bands) int32_t holbrix_draw_bands()
{
    if (!run.prepared) {
        return MISUSE_NO_FRAME;
    }
    if (FrameInFlight()) {
        return MISUSE_FRAME_IN_FLIGHT;
    }
    for (BandJob& band : run.demo.bands) {
        RenderBand(&band);
    }
    return 0;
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

HOLBRIX_EXPORT(holbrix_scene_count) int32_t holbrix_scene_count()
{
    return SCENE_COUNT;
}

HOLBRIX_EXPORT(holbrix_demo_end) int32_t holbrix_demo_end()
{
    return DEMO_END;
}

// The page paces its frames by the rule the Windows application paces its window by; a state
// without a frame interval answers MISUSE_STATE.
HOLBRIX_EXPORT(holbrix_frame_wait_ms) int32_t holbrix_frame_wait_ms(int32_t state, uint64_t elapsedMicroseconds)
{
    if (state < APP_STATE_STARTING || state > APP_STATE_SUSPENDED) {
        return MISUSE_STATE;
    }
    return static_cast<int32_t>(FrameWaitMilliseconds(static_cast<AppState>(state), elapsedMicroseconds));
}

HOLBRIX_EXPORT(holbrix_max_workers) int32_t holbrix_max_workers()
{
    return MAX_WORKERS;
}

// A worker instance's first call. Needs no stack itself: it only moves the stack pointer
// (a stack frame here would be restored on return, undoing the move).
HOLBRIX_EXPORT(holbrix_enter_worker) int32_t holbrix_enter_worker(int32_t index)
{
    if (index < 0 || index >= MAX_WORKERS) {
        return MISUSE_WORKER_INDEX;
    }
    SetStackPointer(reinterpret_cast<uintptr_t>(workerStacks[index] + STACK_SIZE));
    return 0;
}

// A worker's one call after it entered: returns when the page closes the session.
HOLBRIX_EXPORT(holbrix_serve_frames) int32_t holbrix_serve_frames(int32_t session, int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(LoadWord(&frameJobs.workers))) {
        return MISUSE_WORKER_INDEX;
    }
    if (static_cast<uint32_t>(session) != LoadWord(&frameJobs.session)) {
        return MISUSE_SESSION;
    }
    ServeFrameJobs(&frameJobs, FRAME_WORK, static_cast<uint32_t>(session), static_cast<uint32_t>(index));
    return 0;
}

constinit static TestWords testWords = {};

HOLBRIX_EXPORT(holbrix_test_words) TestWords* holbrix_test_words()
{
    testWords = {&frameJobs, static_cast<uint32_t>(WebHeap::Base()), static_cast<uint32_t>(DATA_BYTES),
                 static_cast<uint32_t>(heap.Peak()), static_cast<uint32_t>(WebHeap::Base() + HEAP_PEAK_BYTES)};
    return &testWords;
}

HOLBRIX_EXPORT(holbrix_memory_bytes) int32_t holbrix_memory_bytes()
{
    return static_cast<int32_t>(__builtin_wasm_memory_size(0) * WASM_PAGE_SIZE);
}
