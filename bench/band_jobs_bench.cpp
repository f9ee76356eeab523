// The band jobs of one frame on the renderer's workers and the calling thread, against the same bands on one thread.
#include "core/heap_allocator.h"
#include "jobs/job_system.h"
#include "render/renderer.h"

#include <windows.h>

#include <stdio.h>

// Prepares one frame's bands once, then times drawing them again and again, first in a plain loop
// on this thread and then as one batch on the job system. Both ways use the same band data, so the
// ratio of their medians is the speed-up from the workers.
static const int FRAMES = 21;

static int64_t Now()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

// Sorts the caller's array in place by insertion. For 21 values the result is index 10, with ten
// on either side; an even count would give the upper of the two middle values.
static double Median(double* values, int count)
{
    for (int i = 1; i < count; ++i) {
        for (int j = i; j > 0 && values[j] < values[j - 1]; --j) {
            double swap = values[j];
            values[j] = values[j - 1];
            values[j - 1] = swap;
        }
    }
    return values[count / 2];
}

int main()
{
    CameraState camera = {};
    Renderer renderer;
    if (InitRenderer(&renderer, &camera) != RESULT_OK) {
        printf("InitRenderer failed\n");
        return 1;
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // At 10000000 ticks a second this is 10000, so a difference of 25000 ticks reads as 2.5 ms.
    double ticksPerMs = frequency.QuadPart / 1000.0;

    // One frame's state a second into the demo, then the same bands drawn both ways.
    BandJob bands[BAND_COUNT];
    Job jobs[BAND_COUNT];
    PrepareCoreBands(&renderer, 1000000, bands);
    for (uint64_t k = 0; k < BAND_COUNT; ++k) {
        jobs[k] = {&bands[k], RenderBand};
    }

    double single[FRAMES];
    double batched[FRAMES];
    // The two ways alternate within each pass, so a slow spell of the machine tends to touch both
    // sets of times.
    for (int frame = 0; frame < FRAMES; ++frame) {
        int64_t start = Now();
        for (uint64_t k = 0; k < BAND_COUNT; ++k) {
            RenderBand(&bands[k]);
        }
        single[frame] = (Now() - start) / ticksPerMs;
        start = Now();
        RunBatch(renderer.jobSystem, jobs, BAND_COUNT);
        batched[frame] = (Now() - start) / ticksPerMs;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    double oneThread = Median(single, FRAMES);
    double allThreads = Median(batched, FRAMES);
    printf("processors: %lu\n", info.dwNumberOfProcessors);
    printf("%d bands on one thread: %.2f ms (median of %d frames)\n", static_cast<int>(BAND_COUNT), oneThread, FRAMES);
    printf("%d band jobs, %d workers and the caller: %.2f ms (median of %d frames)\n", static_cast<int>(BAND_COUNT),
           static_cast<int>(RENDERER_WORKER_COUNT), allThreads, FRAMES);
    printf("speed-up: %.2f\n", oneThread / allThreads);
    return 0;
}
