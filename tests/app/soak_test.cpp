// Three whole 50-second runs back to back: each exits with 0, and nothing grows from frame to frame.
#include "app/main_loop.h"
#include "render/frame_steps.h"
#include "tests/support/platform_stand_ins.h"
#include "tests/support/run_leftovers.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>

#include <vector>

namespace {

constexpr int RUNS = 3;

// The system's own handles and objects may come and go a little while the program runs.
constexpr DWORD PLATFORM_COUNTER_SLACK = 8;

// What is open at the start of a frame: the program's own accounting, then the platform's
// counters (0 where the platform does not answer them).
struct FrameSample {
    uint64_t heapBlocks, heapBytes, handles, locks, deviceContexts, bitmaps;
    DWORD processHandles, gdiObjects, userObjects;
};

PlatformLedger* ledger = nullptr;
std::vector<FrameSample> samples;

void SampleEveryFrame(PlatformEvent event)
{
    if (event != EVENT_FRAME) {
        return;
    }
    FrameSample sample = {};
    {
        StandInGuard guard;
        sample.heapBlocks = HeldCount(*ledger, RESOURCE_HEAP_BLOCK);
        sample.heapBytes = HeldBytes(*ledger);
        sample.handles = HeldCount(*ledger, RESOURCE_EVENT) + HeldCount(*ledger, RESOURCE_THREAD);
        sample.locks = HeldCount(*ledger, RESOURCE_LOCK);
        sample.deviceContexts = HeldCount(*ledger, RESOURCE_DEVICE_CONTEXT);
        sample.bitmaps = HeldCount(*ledger, RESOURCE_BITMAP);
    }
    GetProcessHandleCount(GetCurrentProcess(), &sample.processHandles);
    sample.gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    sample.userObjects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    samples.push_back(sample);
}

void ExpectNoGrowth(const char* what, DWORD first, DWORD last)
{
    if (first == 0) {
        printf("  %s: not answered by this platform\n", what);
        return;
    }
    printf("  %s: %lu at the first frame, %lu at the last\n", what, first, last);
    EXPECT_LE(last, first + PLATFORM_COUNTER_SLACK) << what;
}

TEST(Soak, ThreeWholeRunsExitWithZeroAndNothingGrowsFromFrameToFrame)
{
    for (int run = 1; run <= RUNS; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        ResetTimeline();
        samples.clear();
        samples.reserve(8192);

        DWORD started = GetTickCount();
        PlatformStandIns standIns;
        ledger = &standIns.ledger;
        standIns.phases.observer = SampleEveryFrame;
        uint8_t exitCode = Main();
        standIns.Restore();
        DWORD elapsed = GetTickCount() - started;

        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(sceneIndex, 2);
        ASSERT_GT(samples.size(), 1u);
        const FrameSample& first = samples.front();
        const FrameSample& last = samples.back();
        printf("run %d: exit code %d after %lu ms, %zu frames; at every frame %llu heap blocks of %llu bytes, "
               "%llu events and threads, %llu locks, %llu device contexts, %llu bitmaps\n",
               run, exitCode, elapsed, samples.size(), static_cast<unsigned long long>(first.heapBlocks),
               static_cast<unsigned long long>(first.heapBytes), static_cast<unsigned long long>(first.handles),
               static_cast<unsigned long long>(first.locks), static_cast<unsigned long long>(first.deviceContexts),
               static_cast<unsigned long long>(first.bitmaps));
        int changed = 0;
        for (size_t frame = 1; frame < samples.size(); ++frame) {
            const FrameSample& sample = samples[frame];
            bool same = sample.heapBlocks == first.heapBlocks && sample.heapBytes == first.heapBytes &&
                        sample.handles == first.handles && sample.locks == first.locks &&
                        sample.deviceContexts == first.deviceContexts && sample.bitmaps == first.bitmaps;
            if (!same && changed++ < 5) {
                ADD_FAILURE() << "frame " << frame << ": " << sample.heapBlocks << " heap blocks of "
                              << sample.heapBytes << " bytes, " << sample.handles << " handles, " << sample.locks
                              << " locks, " << sample.deviceContexts << " device contexts, " << sample.bitmaps
                              << " bitmaps";
            }
        }
        ExpectNoGrowth("process handles", first.processHandles, last.processHandles);
        ExpectNoGrowth("GDI objects", first.gdiObjects, last.gdiObjects);
        ExpectNoGrowth("USER objects", first.userObjects, last.userObjects);

        // And after the run, nothing at all.
        EXPECT_TRUE(NothingHeld(*ledger));
        EXPECT_TRUE(ReleasedInReverseOrder(*ledger, 0, DEVICE_CONTEXTS));
        EXPECT_TRUE(standIns.AllThreadsExited());
        EXPECT_EQ(CountEngineWindows(GetCurrentThreadId()), 0);
        printf("  after the run: %llu heap blocks of %llu bytes allocated, %llu of %llu bytes freed; %zu held\n",
               static_cast<unsigned long long>(ledger->acquired[RESOURCE_HEAP_BLOCK]),
               static_cast<unsigned long long>(ledger->heapBytesAcquired),
               static_cast<unsigned long long>(ledger->released[RESOURCE_HEAP_BLOCK]),
               static_cast<unsigned long long>(ledger->heapBytesReleased), ledger->held.size());
    }
}

} // namespace
