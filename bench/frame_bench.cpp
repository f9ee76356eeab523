// frame_bench: the renderer's figures as the demo meets them, timed with the performance counter.
//
//   scripts/bench        (builds this, runs it under Wine, on all cores and confined)
//
// Start-up (InitRenderer), then per scene: whole RenderFrame calls into a real DIB section
// on the job system (median and 90th percentile), in turn with the same frame upsampled on
// the main thread alone (the frame before the strips went to every thread) and with the
// floor under both (the bands' batch, then a batch that only streams each strip's bytes);
// one thread casting the same frame with
// the fastest row renderer, the portable one and the reference walk (the best of
// SINGLE_THREAD_RUNS runs, in turn); Upsample against streaming its bytes (medians). Ends
// with the lines scripts/bench promises, one figure per line kind.
#include "bench/stream_bytes.h"
#include "jobs/job_system.h"
#include "present/frame_surface.h"
#include "present/surface_pools.h"
#include "render/camera.h"
#include "render/frame_plan.h"
#include "render/frame_steps.h"
#include "render/ray_caster.h"
#include "render/renderer.h"
#include "render/upsample.h"

#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <vector>

constexpr uint64_t FRAME_MICROSECONDS = 10000;
constexpr int32_t MEASURED_FRAMES = 300;    // of each kind, in turn: 900 frames of 10 ms, 9 s of each scene
constexpr int32_t WARM_UP_FRAMES = 20;
constexpr int32_t SINGLE_THREAD_RUNS = 7;   // of each single-thread figure, the best
constexpr int32_t UPSAMPLE_RUNS_PER_SCENE = 11; // 33 runs in all
constexpr double RAYS_PER_FRAME = static_cast<double>(INTERNAL_WIDTH * INTERNAL_HEIGHT);

static double counterTicksPerMillisecond;

static double NowMilliseconds()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / counterTicksPerMillisecond;
}

// The value at `fraction` of the sorted times, 0.5 for the median.
static double Quantile(std::vector<double> times, double fraction)
{
    std::sort(times.begin(), times.end());
    return times[static_cast<size_t>(fraction * static_cast<double>(times.size() - 1) + 0.5)];
}

static int32_t UsableCores()
{
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask)) {
        return 0;
    }
    return __builtin_popcountll(processMask);
}

// The renderer's current frame cast on this thread, band after band, with `renderRow`.
static double CastFrameMilliseconds(Renderer* renderer, RowRenderer renderRow)
{
    BandJob bands[BAND_COUNT];
    FillCoreBands(renderer, bands);
    double start = NowMilliseconds();
    for (BandJob& band : bands) {
        band.renderRow = renderRow;
        RenderBand(&band);
    }
    return NowMilliseconds() - start;
}

static double CastReferenceMilliseconds(Renderer* renderer, uint32_t* sum)
{
    double start = NowMilliseconds();
    for (uint64_t row = 0; row < INTERNAL_LAYOUT.height; ++row) {
        for (uint64_t column = 0; column < INTERNAL_LAYOUT.width; ++column) {
            *sum += CastRayReference(renderer->world, renderer->rayTable, column, row);
        }
    }
    return NowMilliseconds() - start;
}

// RenderFrame with the whole upsample on this thread after the bands' batch.
static void RenderFrameUpsampledOnOneThread(Renderer* renderer, FrameSurface* surface, uint64_t elapsedMicroseconds)
{
    RenderFrameBands(renderer, elapsedMicroseconds);
    Upsample(renderer->upsampleTable, renderer->frameBuffer, static_cast<uint8_t*>(surface->image.pixels));
}

// One strip's share of the floor: its rows of the table, the source rows it reads and its
// output rows streamed, without the sums.
struct StreamJob {
    const Renderer* renderer;
    uint8_t* outputPixels;
    uint64_t strip;
    uint64_t streamed;
};

static void StreamStrip(void* streamJob)
{
    StreamJob* job = static_cast<StreamJob*>(streamJob);
    RowSpan rows = StripRows(job->strip);
    RowSpan source = StripSourceRows(job->strip);
    UpsampleTable table = UpsampleTableRows(job->renderer->upsampleTable, rows.first, rows.end - rows.first);
    job->streamed = StreamUpsampleBytes(&table, job->renderer->frameBuffer + source.first * INTERNAL_STRIDE,
                                        (source.end - source.first) * INTERNAL_STRIDE,
                                        job->outputPixels + rows.first * OUTPUT_LAYOUT.stride);
}

// The floor of a frame on every thread: its steps and bands' batch, then the strips' bytes
// streamed on every thread as one more batch.
static uint64_t StreamFloorFrame(Renderer* renderer, FrameSurface* surface, uint64_t elapsedMicroseconds)
{
    RenderFrameBands(renderer, elapsedMicroseconds);
    StreamJob streams[STRIP_COUNT];
    Job jobs[STRIP_COUNT];
    for (uint64_t k = 0; k < STRIP_COUNT; ++k) {
        streams[k] = {renderer, static_cast<uint8_t*>(surface->image.pixels), k, 0};
        jobs[k] = {&streams[k], StreamStrip};
    }
    RunBatch(renderer->jobSystem, jobs, STRIP_COUNT);
    uint64_t streamed = 0;
    for (const StreamJob& stream : streams) {
        streamed += stream.streamed;
    }
    return streamed;
}

struct SceneFigures {
    double frameMedian;
    double frameP90;
    double oneThreadUpsampleMedian;
    double floorMedian;
    double fastMilliseconds;
    double portableMilliseconds;
    double referenceMilliseconds;
};

// Every figure, with the renderer started here and released on return.
static int32_t Measure(CameraState* camera, FrameSurface* surface, int32_t cores)
{
    Renderer renderer;
    double startupStart = NowMilliseconds();
    if (InitRenderer(&renderer, camera) != RESULT_OK) {
        printf("frame_bench: InitRenderer failed\n");
        return 1;
    }
    double startupMilliseconds = NowMilliseconds() - startupStart;
    printf("cores %d, row renderer %s\n", cores, FastestRowRenderer() == RenderRowPortable ? "portable" : "avx2");

    // Each scene from its first frame on: the first frames of a scene are its slowest.
    const Fixed sceneStarts[SCENE_COUNT] = {0, SCENE_1_START, SCENE_2_START};
    SceneFigures figures[SCENE_COUNT];
    std::vector<double> upsampleTimes;
    std::vector<double> streamTimes;
    uint64_t streamed = 0;
    for (int32_t scene = 0; scene < SCENE_COUNT; ++scene) {
        while (sceneIndex < scene || demoClock <= sceneStarts[scene]) {
            RenderFrame(&renderer, surface, FRAME_MICROSECONDS);
        }
        for (int32_t k = 0; k < WARM_UP_FRAMES; ++k) {
            RenderFrame(&renderer, surface, FRAME_MICROSECONDS);
        }
        // The three kinds of frame in turn, so that the machine's other work falls on each alike.
        std::vector<double> frameTimes;
        std::vector<double> oneThreadUpsampleTimes;
        std::vector<double> floorTimes;
        for (int32_t k = 0; k < MEASURED_FRAMES; ++k) {
            double start = NowMilliseconds();
            RenderFrame(&renderer, surface, FRAME_MICROSECONDS);
            frameTimes.push_back(NowMilliseconds() - start);
            start = NowMilliseconds();
            RenderFrameUpsampledOnOneThread(&renderer, surface, FRAME_MICROSECONDS);
            oneThreadUpsampleTimes.push_back(NowMilliseconds() - start);
            start = NowMilliseconds();
            streamed += StreamFloorFrame(&renderer, surface, FRAME_MICROSECONDS);
            floorTimes.push_back(NowMilliseconds() - start);
        }
        SceneFigures& f = figures[scene];
        f.frameMedian = Quantile(frameTimes, 0.5);
        f.frameP90 = Quantile(frameTimes, 0.9);
        f.oneThreadUpsampleMedian = Quantile(oneThreadUpsampleTimes, 0.5);
        f.floorMedian = Quantile(floorTimes, 0.5);
        // The three walks in turn on the same frame; of each, its best run: other work on
        // the machine only ever makes a run slower.
        std::vector<double> fast, portable, reference;
        uint32_t sum = 0;
        for (int32_t run = 0; run < SINGLE_THREAD_RUNS; ++run) {
            fast.push_back(CastFrameMilliseconds(&renderer, FastestRowRenderer()));
            portable.push_back(CastFrameMilliseconds(&renderer, RenderRowPortable));
            reference.push_back(CastReferenceMilliseconds(&renderer, &sum));
        }
        if (sum == 1) {
            printf(" "); // keeps the sum, and so the walk, from being optimised away
        }
        f.fastMilliseconds = Quantile(fast, 0.0);
        f.portableMilliseconds = Quantile(portable, 0.0);
        f.referenceMilliseconds = Quantile(reference, 0.0);
        printf("scene %d: frame-ms min %.2f median %.2f p90 %.2f max %.2f; one thread: fast %.1f ms, portable %.1f ms "
               "(ratio %.2f), straightforward %.1f ms\n",
               scene, Quantile(frameTimes, 0.0), f.frameMedian, f.frameP90, Quantile(frameTimes, 1.0), f.fastMilliseconds,
               f.portableMilliseconds, f.referenceMilliseconds / f.portableMilliseconds, f.referenceMilliseconds);

        for (int32_t run = 0; run < UPSAMPLE_RUNS_PER_SCENE; ++run) {
            double start = NowMilliseconds();
            Upsample(renderer.upsampleTable, renderer.frameBuffer, static_cast<uint8_t*>(surface->image.pixels));
            upsampleTimes.push_back(NowMilliseconds() - start);
            start = NowMilliseconds();
            streamed += StreamUpsampleBytes(renderer.upsampleTable, renderer.frameBuffer, FRAME_BUFFER_SIZE,
                                            static_cast<uint8_t*>(surface->image.pixels));
            streamTimes.push_back(NowMilliseconds() - start);
        }
    }

    // What a frame's batch alone costs, and the same batch with no work in its jobs.
    BandJob bands[BAND_COUNT];
    Job jobs[BAND_COUNT];
    FillCoreBands(&renderer, bands);
    std::vector<double> batchTimes;
    std::vector<double> emptyBatchTimes;
    for (int32_t k = 0; k < 100; ++k) {
        for (uint64_t b = 0; b < BAND_COUNT; ++b) {
            jobs[b] = {&bands[b], RenderBand};
        }
        double start = NowMilliseconds();
        RunBatch(renderer.jobSystem, jobs, BAND_COUNT);
        batchTimes.push_back(NowMilliseconds() - start);
        for (uint64_t b = 0; b < BAND_COUNT; ++b) {
            jobs[b] = {nullptr, [](void*) {}};
        }
        start = NowMilliseconds();
        RunBatch(renderer.jobSystem, jobs, BAND_COUNT);
        emptyBatchTimes.push_back(NowMilliseconds() - start);
    }
    printf("scene 2 band batch alone: median %.2f ms p90 %.2f; %d empty jobs: median %.3f ms p90 %.3f\n",
           Quantile(batchTimes, 0.5), Quantile(batchTimes, 0.9), static_cast<int>(BAND_COUNT), Quantile(emptyBatchTimes, 0.5),
           Quantile(emptyBatchTimes, 0.9));
    if (streamed == 1) {
        printf(" ");
    }

    for (int32_t scene = 0; scene < SCENE_COUNT; ++scene) {
        printf("scene %d frame-ms median %.2f p90 %.2f cores %d\n", scene, figures[scene].frameMedian,
               figures[scene].frameP90, cores);
    }
    for (int32_t scene = 0; scene < SCENE_COUNT; ++scene) {
        const SceneFigures& f = figures[scene];
        printf("scene %d strips-ms %.2f one-thread-upsample-ms %.2f ratio %.2f floor-ms %.2f of-floor %.2f\n", scene,
               f.frameMedian, f.oneThreadUpsampleMedian, f.frameMedian / f.oneThreadUpsampleMedian, f.floorMedian,
               f.frameMedian / f.floorMedian);
    }
    for (int32_t scene = 0; scene < SCENE_COUNT; ++scene) {
        const SceneFigures& f = figures[scene];
        double fast = RAYS_PER_FRAME / f.fastMilliseconds / 1000.0;
        double straightforward = RAYS_PER_FRAME / f.referenceMilliseconds / 1000.0;
        printf("scene %d rays-mps fast %.1f straightforward %.1f ratio %.2f\n", scene, fast, straightforward,
               fast / straightforward);
    }
    double upsample = Quantile(upsampleTimes, 0.5);
    double stream = Quantile(streamTimes, 0.5);
    printf("upsample-ms %.2f stream-ms %.2f ratio %.2f\n", upsample, stream, upsample / stream);
    printf("startup-ms %.1f\n", startupMilliseconds);
    return 0;
}

int main()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    counterTicksPerMillisecond = static_cast<double>(frequency.QuadPart) / 1000.0;
    int32_t cores = UsableCores();

    const ImageDesc desc = {OUTPUT_LAYOUT.width, OUTPUT_LAYOUT.height, OUTPUT_LAYOUT.stride, nullptr, PIXEL_FORMAT_32BPP};
    FrameSurface* surface = nullptr;
    if (!CreateSurfacePool() || CreateFrameSurface(desc, &surface) != RESULT_OK) {
        printf("frame_bench: no output surface\n");
        return 1;
    }
    CameraState camera = {};
    int32_t status = Measure(&camera, surface, cores);
    DeleteFrameSurface(surface);
    DestroySurfacePool();
    return status;
}
