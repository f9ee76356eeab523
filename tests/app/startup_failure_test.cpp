// Start-up failing at each of its failure points in turn: Main returns 255 and leaves nothing behind.
#include "app/main_loop.h"
#include "core/heap_allocator.h"
#include "platform/window_registry.h"
#include "present/surface_pools.h"
#include "render/height_field.h"
#include "tests/support/platform_stand_ins.h"
#include "tests/support/run_leftovers.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>

namespace {

// The calls start-up can fail at, and the last error each failure leaves.
struct FallibleCall {
    PlatformCall call;
    DWORD error;
};

constexpr FallibleCall FALLIBLE_CALLS[] = {
    {CALL_HEAP_ALLOC, ERROR_NOT_ENOUGH_MEMORY},
    {CALL_REGISTER_CLASS, ERROR_NOT_ENOUGH_MEMORY},
    {CALL_CREATE_WINDOW, ERROR_NOT_ENOUGH_MEMORY},
    {CALL_CREATE_EVENT, ERROR_TOO_MANY_OPEN_FILES},
    {CALL_CREATE_THREAD, ERROR_NOT_ENOUGH_MEMORY},
    {CALL_INITIALIZE_LOCK, ERROR_NOT_ENOUGH_MEMORY},
    {CALL_GET_DC, ERROR_INVALID_HANDLE},
    {CALL_CREATE_DIB_SECTION, ERROR_NOT_ENOUGH_MEMORY},
    {CALL_ADJUST_WINDOW_RECT, ERROR_INVALID_PARAMETER},
    {CALL_MULTI_BYTE_TO_WIDE, ERROR_INVALID_PARAMETER},
};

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
// world empty, and the demo shows only the background: the field's heap request, at
// alignment 4.
constexpr SIZE_T HEIGHT_FIELD_REQUEST = HeapRequestSize(sizeof(HeightField), 4);

// One run of Main under the stand-ins, with start-up's call `failIndex` of `failCall` made
// to fail (or none), and everything the run can have left behind.
struct StartOutcome {
    uint8_t exitCode = 0;
    int calls[PLATFORM_CALL_COUNT] = {};
    bool failed = false;
    SIZE_T failedHeapRequest = 0;
    bool startupComplete = false;
    int loopCalls = 0;
    testing::AssertionResult nothingHeld = testing::AssertionSuccess();
    testing::AssertionResult reverseOrder = testing::AssertionSuccess();
    int threadsMade = 0;
    bool threadsExited = false;
    int engineWindows = 0;
    bool classesFree = false;
    int cursorBefore = 0, cursorAfter = 0;
    bool globalsCleared = false;
};

StartOutcome RunMain(const FallibleCall* failing, int failIndex)
{
    StartOutcome outcome;
    DrainThreadQueue();
    outcome.cursorBefore = CursorDisplayCount();
    {
        PlatformStandIns standIns;
        standIns.calls.onlyStartUp = true;
        if (failing) {
            standIns.calls.plans.push_back({failing->call, failIndex, failing->error});
        }
        standIns.phases.observer = QuitOnceStarted;
        outcome.exitCode = Main();
        standIns.Restore();

        const PlatformLedger& ledger = standIns.ledger;
        for (int call = 0; call < PLATFORM_CALL_COUNT; ++call) {
            outcome.calls[call] = standIns.calls.calls[call];
        }
        outcome.failed = standIns.calls.failures == 1;
        outcome.failedHeapRequest = ledger.refusedHeapRequest;
        outcome.startupComplete = standIns.phases.startupComplete;
        outcome.loopCalls = standIns.phases.loopCalls;
        outcome.nothingHeld = NothingHeld(ledger);
        outcome.reverseOrder = ReleasedInReverseOrder(ledger, 0, DEVICE_CONTEXTS);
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
    EXPECT_TRUE(outcome.nothingHeld);
    EXPECT_TRUE(outcome.reverseOrder);
    EXPECT_TRUE(outcome.threadsExited);
    EXPECT_TRUE(outcome.classesFree);
    EXPECT_EQ(outcome.engineWindows, 0);
    EXPECT_EQ(outcome.cursorAfter, outcome.cursorBefore);
    EXPECT_TRUE(outcome.globalsCleared);
}

// The calls of a clean start-up, counted once for every test that needs them.
const StartOutcome& CleanStart()
{
    static const StartOutcome outcome = RunMain(nullptr, 0);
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
    for (const FallibleCall& fallible : FALLIBLE_CALLS) {
        EXPECT_GT(clean.calls[fallible.call], 0) << PLATFORM_CALL_NAMES[fallible.call];
    }
}

TEST(StartUp, EveryFailurePointIsUndoneAndEndsWith255)
{
    const StartOutcome& clean = CleanStart();
    ASSERT_TRUE(clean.startupComplete);
    int points = 0;
    int survived = 0;
    DWORD started = GetTickCount();
    for (const FallibleCall& fallible : FALLIBLE_CALLS) {
        for (int index = 0; index < clean.calls[fallible.call]; ++index) {
            SCOPED_TRACE(testing::Message() << PLATFORM_CALL_NAMES[fallible.call] << " #" << index << " fails");
            StartOutcome outcome = RunMain(&fallible, index);
            ASSERT_TRUE(outcome.failed) << "start-up took another path than the clean one";
            ++points;
            ExpectNothingLeft(outcome);
            if (fallible.call == CALL_HEAP_ALLOC && outcome.failedHeapRequest == HEIGHT_FIELD_REQUEST) {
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
    for (const FallibleCall& fallible : FALLIBLE_CALLS) {
        printf("%s%s %d", &fallible == FALLIBLE_CALLS ? "" : ", ", PLATFORM_CALL_NAMES[fallible.call],
               clean.calls[fallible.call]);
    }
    printf(")\n");
}

} // namespace
