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

#include <string>
#include <vector>

namespace {

// Start-up's steps, in the order Init takes them, as its failure line names them.
const wchar_t* const STARTUP_STEPS[] = {
    L"CreatePaintTargetPool", L"CreateSurfacePool", L"StartWindowSystem", L"InitRenderer",
    L"CreateOutputSurface",   L"CreateFrameTimer",  L"CreateMainWindow",
};

// The calls start-up can fail at, the last error each failure leaves, and the step that
// makes the call (null for heap requests, which every step makes).
struct FallibleCall {
    PlatformCall call;
    DWORD error;
    const wchar_t* step;
};

const FallibleCall FALLIBLE_CALLS[] = {
    {CALL_HEAP_ALLOC, ERROR_NOT_ENOUGH_MEMORY, nullptr},
    {CALL_REGISTER_CLASS, ERROR_NOT_ENOUGH_MEMORY, L"StartWindowSystem"},
    {CALL_CREATE_WINDOW, ERROR_NOT_ENOUGH_MEMORY, L"CreateMainWindow"},
    {CALL_CREATE_EVENT, ERROR_TOO_MANY_OPEN_FILES, L"InitRenderer"},
    {CALL_CREATE_THREAD, ERROR_NOT_ENOUGH_MEMORY, L"InitRenderer"},
    {CALL_INITIALIZE_LOCK, ERROR_NOT_ENOUGH_MEMORY, L"InitRenderer"},
    {CALL_CREATE_TIMER, ERROR_NOT_ENOUGH_MEMORY, L"CreateFrameTimer"},
    {CALL_GET_DC, ERROR_INVALID_HANDLE, L"CreateOutputSurface"},
    {CALL_CREATE_DIB_SECTION, ERROR_NOT_ENOUGH_MEMORY, L"CreateOutputSurface"},
    {CALL_ADJUST_WINDOW_RECT, ERROR_INVALID_PARAMETER, L"CreateMainWindow"},
    {CALL_MULTI_BYTE_TO_WIDE, ERROR_INVALID_PARAMETER, L"CreateMainWindow"},
};

// Where `step` comes in start-up's order; -1 for a name that is no step.
int StepOrder(const std::wstring& step)
{
    for (int i = 0; i < static_cast<int>(sizeof STARTUP_STEPS / sizeof *STARTUP_STEPS); ++i) {
        if (step == STARTUP_STEPS[i]) {
            return i;
        }
    }
    return -1;
}

// The step a failure line names, or "" when the line is not one; its error code in *error.
std::wstring FailedStep(const std::wstring& line, DWORD* error)
{
    const std::wstring opening = L"holbrix: start-up failed at ";
    const std::wstring middle = L", error ";
    size_t comma = line.find(middle);
    if (line.rfind(opening, 0) != 0 || comma == std::wstring::npos || line.empty() || line.back() != L'\n') {
        return L"";
    }
    std::wstring digits = line.substr(comma + middle.size(), line.size() - 1 - comma - middle.size());
    if (digits.empty() || digits.find_first_not_of(L"0123456789") != std::wstring::npos) {
        return L"";
    }
    *error = static_cast<DWORD>(std::stoul(digits));
    return line.substr(opening.size(), comma - opening.size());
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
HOLBRIX_OUT_OF_LINE bool ClassesCanBeRegisteredAgain()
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
    std::vector<std::wstring> debugLines;
    int timersMade = 0;
    std::vector<DWORD> timerFlags, timerAccess;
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
        outcome.debugLines = ledger.debugLines;
        outcome.timersMade = static_cast<int>(ledger.acquired[RESOURCE_TIMER]);
        outcome.timerFlags = ledger.timerFlags;
        outcome.timerAccess = ledger.timerAccess;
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
    // The frame timer is a high-resolution one: CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, with
    // TIMER_ALL_ACCESS. Wine's timers are precise either way, so only the request shows it.
    EXPECT_EQ(clean.timersMade, 1);
    EXPECT_EQ(clean.timerFlags, std::vector<DWORD>{0x2});
    EXPECT_EQ(clean.timerAccess, std::vector<DWORD>{TIMER_ALL_ACCESS});
    EXPECT_TRUE(clean.debugLines.empty());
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
        int previousStep = 0;
        for (int index = 0; index < clean.calls[fallible.call]; ++index) {
            SCOPED_TRACE(testing::Message() << PLATFORM_CALL_NAMES[fallible.call] << " #" << index << " fails");
            StartOutcome outcome = RunMain(&fallible, index);
            ASSERT_TRUE(outcome.failed) << "start-up took another path than the clean one";
            ++points;
            ExpectNothingLeft(outcome);
            if (fallible.call == CALL_HEAP_ALLOC && outcome.failedHeapRequest == HEIGHT_FIELD_REQUEST) {
                EXPECT_EQ(outcome.exitCode, 0);
                EXPECT_TRUE(outcome.startupComplete);
                EXPECT_TRUE(outcome.debugLines.empty());
                ++survived;
                continue;
            }
            // One line, naming the step and the error the failed call left.
            ASSERT_EQ(outcome.debugLines.size(), 1u);
            DWORD error = 0;
            std::wstring step = FailedStep(outcome.debugLines[0], &error);
            int order = StepOrder(step);
            EXPECT_GE(order, 0) << "not a failure line naming a step: " << testing::PrintToString(outcome.debugLines[0]);
            EXPECT_EQ(error, fallible.error);
            if (fallible.step) {
                EXPECT_EQ(step, fallible.step);
            }
            // A later call of the same kind is made by the same step or a later one.
            EXPECT_GE(order, previousStep);
            previousStep = order;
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

// A system without high-resolution timers refuses the flag: the demo runs on, its frames
// waiting with Sleep.
TEST(StartUp, ARefusedHighResolutionTimerIsNoFailure)
{
    const FallibleCall refused = {CALL_CREATE_TIMER, ERROR_INVALID_PARAMETER, nullptr};
    StartOutcome outcome = RunMain(&refused, 0);
    ASSERT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.startupComplete);
    EXPECT_GT(outcome.loopCalls, 0);
    EXPECT_EQ(outcome.timersMade, 0);
    EXPECT_TRUE(outcome.debugLines.empty());
    ExpectNothingLeft(outcome);
}

} // namespace
