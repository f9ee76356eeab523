// Start-up failing at each of its failure points in turn: Main returns 255 and leaves nothing behind.
#include "app/main_loop.h"
#include "platform/window_registry.h"
#include "present/surface_pools.h"
#include "render/height_field.h"
#include "tests/support/platform_stand_ins.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>

namespace {

void DrainThreadQueue()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// A clean start ends as soon as start-up is complete: the quit message is waiting for the
// first drain of the loop.
void QuitOnceStarted(PlatformEvent event)
{
    if (event == EVENT_STARTUP_COMPLETE) {
        PostQuitMessage(0);
    }
}

// Both classes can be registered again, so neither is left behind.
bool ClassesCanBeRegisteredAgain()
{
    bool registered = true;
    for (const wchar_t* name : {ENGINE_WINDOW_CLASS, ENGINE_SHADOW_CLASS}) {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = name;
        if (RegisterClassExW(&windowClass)) {
            UnregisterClassW(name, windowClass.hInstance);
        } else {
            registered = false;
        }
    }
    return registered;
}

// The one failure start-up survives: a terrain build without its height field leaves the
// world empty, and the demo shows only the background. The heap allocator asks for the
// field's 4096 bytes plus room for alignment 4 and its 8-byte prefix.
constexpr SIZE_T HEIGHT_FIELD_REQUEST = sizeof(HeightField) + 4 + 8;

// One run of Main under the stand-ins, with call `failIndex` of kind `failCall` made to
// fail (or none for -1), and everything the run can have left behind.
struct StartOutcome {
    uint8_t exitCode = 0;
    int calls[FALLIBLE_CALL_COUNT] = {};
    bool failed = false;
    SIZE_T failedHeapRequest = 0;
    bool startupComplete = false;
    int loopCalls = 0;
    uint64_t heapAllocations = 0, heapAllocatedBytes = 0, heapFrees = 0, heapFreedBytes = 0, foreignFrees = 0;
    uint64_t openHeapBlocks = 0, openHandles = 0, openLocks = 0, registeredClasses = 0;
    uint64_t openDeviceContexts = 0, liveBitmaps = 0, liveWindows = 0;
    int threadsMade = 0;
    bool threadsExited = false;
    int engineWindows = 0;
    bool classesFree = false;
    int cursorBefore = 0, cursorAfter = 0;
    bool globalsCleared = false;
};

StartOutcome RunMain(int failCall, int failIndex)
{
    StartOutcome outcome;
    DrainThreadQueue();
    outcome.cursorBefore = CursorDisplayCount();
    {
        PlatformStandIns standIns;
        PlatformLedger& ledger = standIns.ledger;
        ledger.failCall = failCall;
        ledger.failIndex = failIndex;
        ledger.observer = QuitOnceStarted;
        outcome.exitCode = Main();
        standIns.Restore();

        for (int call = 0; call < FALLIBLE_CALL_COUNT; ++call) {
            outcome.calls[call] = ledger.calls[call];
        }
        outcome.failed = ledger.failed;
        outcome.failedHeapRequest = ledger.failedHeapRequest;
        outcome.startupComplete = ledger.startupComplete;
        outcome.loopCalls = ledger.loopCalls;
        outcome.heapAllocations = ledger.heapAllocations;
        outcome.heapAllocatedBytes = ledger.heapAllocatedBytes;
        outcome.heapFrees = ledger.heapFrees;
        outcome.heapFreedBytes = ledger.heapFreedBytes;
        outcome.foreignFrees = ledger.foreignFrees;
        outcome.openHeapBlocks = ledger.heapBlocks.size();
        outcome.openHandles = ledger.handles.size();
        outcome.openLocks = ledger.locks.size();
        outcome.registeredClasses = ledger.windowClasses.size();
        outcome.openDeviceContexts = ledger.deviceContexts.size();
        outcome.liveBitmaps = ledger.bitmaps.size();
        for (HWND window : ledger.windows) {
            outcome.liveWindows += IsWindow(window) ? 1 : 0;
        }
        outcome.threadsMade = static_cast<int>(ledger.threadCopies.size());
        outcome.threadsExited = standIns.AllThreadsExited();
    }
    outcome.engineWindows = CountEngineWindows(GetCurrentThreadId());
    outcome.classesFree = ClassesCanBeRegisteredAgain();
    outcome.cursorAfter = CursorDisplayCount();
    outcome.globalsCleared = !windowRegistry && !surfacePool && !paintTargetPool;
    DrainThreadQueue();
    return outcome;
}

void ExpectNothingLeft(const StartOutcome& outcome)
{
    EXPECT_EQ(outcome.openHeapBlocks, 0u);
    EXPECT_EQ(outcome.heapFrees, outcome.heapAllocations);
    EXPECT_EQ(outcome.heapFreedBytes, outcome.heapAllocatedBytes);
    EXPECT_EQ(outcome.foreignFrees, 0u) << "blocks freed that were never allocated, or freed twice";
    EXPECT_EQ(outcome.openHandles, 0u) << "events or threads not closed";
    EXPECT_TRUE(outcome.threadsExited);
    EXPECT_EQ(outcome.openLocks, 0u);
    EXPECT_EQ(outcome.registeredClasses, 0u);
    EXPECT_TRUE(outcome.classesFree);
    EXPECT_EQ(outcome.openDeviceContexts, 0u);
    EXPECT_EQ(outcome.liveBitmaps, 0u);
    EXPECT_EQ(outcome.liveWindows, 0u);
    EXPECT_EQ(outcome.engineWindows, 0);
    EXPECT_EQ(outcome.cursorAfter, outcome.cursorBefore);
    EXPECT_TRUE(outcome.globalsCleared);
}

// The calls of a clean start-up, counted once for every test that needs them.
const StartOutcome& CleanStart()
{
    static const StartOutcome outcome = RunMain(-1, -1);
    return outcome;
}

TEST(StartUp, ACleanStartAndQuitLeavesNothingBehind)
{
    const StartOutcome& clean = CleanStart();
    EXPECT_EQ(clean.exitCode, 0);
    EXPECT_TRUE(clean.startupComplete);
    EXPECT_GT(clean.loopCalls, 0);
    EXPECT_EQ(clean.threadsMade, 7);
    ExpectNothingLeft(clean);
    // Every kind of call the harness can fail is really on the start-up path.
    for (int call = 0; call < FALLIBLE_CALL_COUNT; ++call) {
        EXPECT_GT(clean.calls[call], 0) << FALLIBLE_CALL_NAMES[call];
    }
}

TEST(StartUp, EveryFailurePointIsUndoneAndEndsWith255)
{
    const StartOutcome& clean = CleanStart();
    ASSERT_TRUE(clean.startupComplete);
    int points = 0;
    int survived = 0;
    DWORD started = GetTickCount();
    for (int call = 0; call < FALLIBLE_CALL_COUNT; ++call) {
        for (int index = 0; index < clean.calls[call]; ++index) {
            SCOPED_TRACE(testing::Message() << FALLIBLE_CALL_NAMES[call] << " #" << index << " fails");
            StartOutcome outcome = RunMain(call, index);
            ASSERT_TRUE(outcome.failed) << "start-up took another path than the clean one";
            ++points;
            ExpectNothingLeft(outcome);
            if (call == CALL_HEAP_ALLOC && outcome.failedHeapRequest == HEIGHT_FIELD_REQUEST) {
                EXPECT_EQ(outcome.exitCode, 0);
                EXPECT_TRUE(outcome.startupComplete);
                ++survived;
                continue;
            }
            EXPECT_EQ(outcome.exitCode, 255);
            EXPECT_FALSE(outcome.startupComplete);
            EXPECT_EQ(outcome.loopCalls, 0) << "the main loop ran after a failed start";
        }
    }
    EXPECT_EQ(survived, 1) << "only the first terrain's height field is built during start-up";
    printf("start-up failure points covered: %d (%d survived by design) in %lu ms (", points, survived,
           GetTickCount() - started);
    for (int call = 0; call < FALLIBLE_CALL_COUNT; ++call) {
        printf("%s%s %d", call ? ", " : "", FALLIBLE_CALL_NAMES[call], clean.calls[call]);
    }
    printf(")\n");
}

} // namespace
