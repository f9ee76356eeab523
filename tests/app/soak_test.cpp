// Three whole 50-second runs back to back: each exits with 0, and nothing grows from frame to frame.
#include "app/main_loop.h"
#include "render/frame_steps.h"
#include "tests/support/platform_stand_ins.h"
#include "tests/support/run_leftovers.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>

#include <initializer_list>
#include <vector>

namespace {

constexpr int RUNS = 3;

// The three kinds of object Windows counts per process, each held two ways: the program's own,
// which the ledger sees made and given back through the stand-ins (answered on every platform),
// and the platform's count, which also holds what the system makes on the program's behalf.
// Under Wine that count reads 0 (not answered), so it is compared only on Windows.
enum ObjectKind { KERNEL_HANDLES, GDI_OBJECTS, USER_OBJECTS, OBJECT_KIND_COUNT };

struct ObjectCount {
    const char* name;
    const char* ledgerKinds;
    std::initializer_list<Resource> kinds;
    const char* platformCounter;
};

const ObjectCount OBJECT_COUNTS[OBJECT_KIND_COUNT] = {
    {"kernel handles", "events, timers and threads", {RESOURCE_EVENT, RESOURCE_TIMER, RESOURCE_THREAD},
     "GetProcessHandleCount"},
    {"GDI objects", "device contexts and bitmaps", {RESOURCE_DEVICE_CONTEXT, RESOURCE_BITMAP},
     "GetGuiResources(GR_GDIOBJECTS)"},
    {"USER objects", "windows", {RESOURCE_WINDOW}, "GetGuiResources(GR_USEROBJECTS)"},
};

// The system's own handles and objects may come and go a little while the program runs.
constexpr DWORD PLATFORM_COUNTER_SLACK = 8;

// What is open at the start of a frame: the program's own accounting, then the platform's
// counters (0 where the platform does not answer them).
struct FrameSample {
    uint64_t heapBlocks, heapBytes, locks, classes;
    uint64_t own[OBJECT_KIND_COUNT];
    DWORD platform[OBJECT_KIND_COUNT];

    bool SameOwnAs(const FrameSample& other) const
    {
        for (int kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
            if (own[kind] != other.own[kind]) {
                return false;
            }
        }
        return heapBlocks == other.heapBlocks && heapBytes == other.heapBytes && locks == other.locks &&
               classes == other.classes;
    }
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
        sample.locks = HeldCount(*ledger, RESOURCE_LOCK);
        sample.classes = HeldCount(*ledger, RESOURCE_CLASS);
        for (int kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
            for (Resource resource : OBJECT_COUNTS[kind].kinds) {
                sample.own[kind] += HeldCount(*ledger, resource);
            }
        }
    }
    GetProcessHandleCount(GetCurrentProcess(), &sample.platform[KERNEL_HANDLES]);
    sample.platform[GDI_OBJECTS] = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    sample.platform[USER_OBJECTS] = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    samples.push_back(sample);
}

// One line per kind: the ledger's count (compared at every frame by the caller), then the
// platform's, compared here where it answers.
void ReportObjectKind(int kind, const FrameSample& first, const FrameSample& last)
{
    const ObjectCount& count = OBJECT_COUNTS[kind];
    printf("  %s, the program's own (%s, from the ledger): %llu at the first frame, %llu at the last; ", count.name,
           count.ledgerKinds, static_cast<unsigned long long>(first.own[kind]),
           static_cast<unsigned long long>(last.own[kind]));
    bool answered = false;
    for (const FrameSample& sample : samples) {
        answered = answered || sample.platform[kind] != 0;
    }
    if (!answered) {
        printf("the platform's (%s): not answered here (0 at every frame), measured only on Windows\n",
               count.platformCounter);
        return;
    }
    printf("the platform's (%s): %lu at the first frame, %lu at the last\n", count.platformCounter,
           first.platform[kind], last.platform[kind]);
    EXPECT_LE(last.platform[kind], first.platform[kind] + PLATFORM_COUNTER_SLACK) << count.platformCounter;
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
        printf("run %d: exit code %d after %lu ms, %zu frames; at the first frame %llu heap blocks of %llu bytes, "
               "%llu locks, %llu window classes\n",
               run, exitCode, elapsed, samples.size(), static_cast<unsigned long long>(first.heapBlocks),
               static_cast<unsigned long long>(first.heapBytes), static_cast<unsigned long long>(first.locks),
               static_cast<unsigned long long>(first.classes));
        int changed = 0;
        for (size_t frame = 1; frame < samples.size(); ++frame) {
            const FrameSample& sample = samples[frame];
            if (!sample.SameOwnAs(first) && changed++ < 5) {
                ADD_FAILURE() << "frame " << frame << ": " << sample.heapBlocks << " heap blocks of "
                              << sample.heapBytes << " bytes, " << sample.locks << " locks, " << sample.classes
                              << " window classes, " << sample.own[KERNEL_HANDLES] << " events, timers and threads, "
                              << sample.own[GDI_OBJECTS] << " device contexts and bitmaps, "
                              << sample.own[USER_OBJECTS] << " windows; at the first frame " << first.heapBlocks
                              << ", " << first.heapBytes << ", " << first.locks << ", " << first.classes << ", "
                              << first.own[KERNEL_HANDLES] << ", " << first.own[GDI_OBJECTS] << ", "
                              << first.own[USER_OBJECTS];
            }
        }
        for (int kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
            ReportObjectKind(kind, first, last);
        }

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
