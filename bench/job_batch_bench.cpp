// The cost of one RunBatch: as many empty jobs as a frame has bands, on the renderer's workers and this thread.
#include "core/heap_allocator.h"
#include "jobs/job_system.h"
#include "render/frame_steps.h"
#include "render/renderer.h"

#include <windows.h>

#include <stdio.h>

static void EmptyJob(void*)
{
}

// Ticks of the performance counter for `batches` batches of `jobs`.
static int64_t TimeBatches(JobSystem* system, const Job* jobs, uint64_t count, int batches)
{
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < batches; ++i) {
        RunBatch(system, jobs, count);
    }
    QueryPerformanceCounter(&end);
    return end.QuadPart - start.QuadPart;
}

// Prints the best and the median of `runs` runs, in tenths of a microsecond per batch.
static void Measure(const char* label, uint64_t workers, uint64_t count)
{
    JobSystem* system = static_cast<JobSystem*>(DefaultAllocator.Allocate(sizeof(JobSystem), 8, nullptr));
    CreateJobSystem(system, &DefaultAllocator);
    if (Start(system, workers) != RESULT_OK) {
        printf("%s: Start failed\n", label);
        DestroyJobSystem(&DefaultAllocator, system);
        return;
    }
    Job jobs[BAND_COUNT];
    for (Job& job : jobs) {
        job = {nullptr, EmptyJob};
    }

    const int RUNS = 7;
    const int BATCHES = 2000;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    TimeBatches(system, jobs, count, 200); // warm-up: threads started and scheduled
    int64_t tenths[RUNS];
    for (int run = 0; run < RUNS; ++run) {
        int64_t ticks = TimeBatches(system, jobs, count, BATCHES);
        tenths[run] = ticks * 10000000 / (frequency.QuadPart * BATCHES);
    }
    for (int i = 1; i < RUNS; ++i) { // insertion sort: best first
        for (int j = i; j > 0 && tenths[j] < tenths[j - 1]; --j) {
            int64_t swap = tenths[j];
            tenths[j] = tenths[j - 1];
            tenths[j - 1] = swap;
        }
    }
    printf("%s: %lld.%lld us per batch (best of %d runs of %d batches; median %lld.%lld us)\n", label,
           tenths[0] / 10, tenths[0] % 10, RUNS, BATCHES, tenths[RUNS / 2] / 10, tenths[RUNS / 2] % 10);
    Stop(system);
    DestroyJobSystem(&DefaultAllocator, system);
}

int main()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    printf("processors: %lu\n", info.dwNumberOfProcessors);
    char label[64];
    snprintf(label, sizeof label, "RunBatch, %d empty jobs, %d workers", static_cast<int>(BAND_COUNT),
             static_cast<int>(RENDERER_WORKER_COUNT));
    Measure(label, RENDERER_WORKER_COUNT, BAND_COUNT);
    snprintf(label, sizeof label, "RunBatch, %d empty jobs, no workers", static_cast<int>(BAND_COUNT));
    Measure(label, 0, BAND_COUNT);
    snprintf(label, sizeof label, "RunBatch, no jobs, %d workers", static_cast<int>(RENDERER_WORKER_COUNT));
    Measure(label, RENDERER_WORKER_COUNT, 0);
    return 0;
}
