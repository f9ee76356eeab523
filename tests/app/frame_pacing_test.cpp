// The whole program's frame pacing when Sleep ends only at the ticks of a coarse system
// timer, as Windows' default 15.625 ms timer makes it: with the high-resolution frame timer
// and without one.
#include "app/main_loop.h"
#include "render/frame_steps.h"
#include "tests/support/platform_stand_ins.h"
#include "tests/support/run_leftovers.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <vector>

namespace {

// Windows' default system timer ticks 64 times a second.
constexpr int64_t SYSTEM_TIMER_TICKS_PER_SECOND = 64;
constexpr double SYSTEM_TIMER_TICK_MS = 1000.0 / SYSTEM_TIMER_TICKS_PER_SECOND;

constexpr int FOCUSED_FRAMES = 80;
constexpr int UNFOCUSED_FRAMES = 5;
// The first frames come while the window is still settling; they are not counted.
constexpr int SETTLING_FRAMES = 5;

int64_t Counter()
{
    LARGE_INTEGER value = {};
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

double CounterMs(int64_t ticks)
{
    LARGE_INTEGER frequency = {};
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

int64_t MsToCounter(int64_t milliseconds)
{
    LARGE_INTEGER frequency = {};
    QueryPerformanceFrequency(&frequency);
    return milliseconds * frequency.QuadPart / 1000;
}

double Median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What one run saw on the main thread. A frame is where the renderer flushes GDI, once a
// frame; a wait is a Sleep or a setting of the timer.
struct PacingRun {
    DWORD mainThread = 0;
    uint8_t exitCode = 0;
    bool startupComplete = false;
    std::vector<int64_t> frames; // the counter at each frame
    std::vector<bool> afterWait; // per frame: a wait came between it and the frame before
    size_t firstUnfocused = 0;   // the first frame after the focus went
    int sleeps = 0;
    int timerWaits = 0;
    int64_t waitDue = 0;              // when the wait since the last frame asked to end; 0: none
    size_t framesAtLastWait = 0;
    std::vector<double> renderMs;     // from a frame to the first wait after it
    std::vector<double> overshootMs;  // from the time a wait asked for to the frame after it
};

PacingRun* run = nullptr;

void NoteWait(DWORD milliseconds)
{
    if (!run || GetCurrentThreadId() != run->mainThread) {
        return;
    }
    const int64_t now = Counter();
    if (run->frames.size() > run->framesAtLastWait) {
        run->renderMs.push_back(CounterMs(now - run->frames.back()));
        run->framesAtLastWait = run->frames.size();
    }
    run->waitDue = now + MsToCounter(milliseconds);
}

// Sleep as the default system timer gives it: it ends at the first tick, counted on the
// performance counter, at or after the time asked for.
ImportSlot* realSleep = nullptr;

void WINAPI CoarseSleep(DWORD milliseconds)
{
    if (run && GetCurrentThreadId() == run->mainThread) {
        ++run->sleeps;
    }
    NoteWait(milliseconds);
    const int64_t tick = MsToCounter(1000) / SYSTEM_TIMER_TICKS_PER_SECOND;
    const int64_t due = Counter() + MsToCounter(milliseconds);
    const int64_t end = (due + tick - 1) / tick * tick;
    auto sleep = realSleep->Real<decltype(&::Sleep)>();
    for (int64_t now = Counter(); now < end; now = Counter()) {
        sleep(static_cast<DWORD>(CounterMs(end - now)));
    }
}

// The timer's setting, passed on and noted.
ImportSlot* realSetTimer = nullptr;

BOOL WINAPI SetTimerNotingWait(HANDLE timer, const LARGE_INTEGER* due, LONG period, PTIMERAPCROUTINE routine,
                               LPVOID argument, BOOL resume)
{
    if (run && GetCurrentThreadId() == run->mainThread) {
        ++run->timerWaits;
    }
    // Relative due times count 100 ns units.
    NoteWait(static_cast<DWORD>(due->QuadPart < 0 ? -due->QuadPart / 10000 : 0));
    return realSetTimer->Real<decltype(&::SetWaitableTimer)>()(timer, due, period, routine, argument, resume);
}

HWND DemoWindow()
{
    return FindEngineWindows(GetCurrentThreadId()).main;
}

// After the focused frames the window is told it lost the activation; after the unfocused
// ones, the run ends.
void CountFrames(PlatformEvent event)
{
    if (event != EVENT_FRAME) {
        return;
    }
    const int64_t now = Counter();
    run->frames.push_back(now);
    run->afterWait.push_back(run->waitDue != 0);
    if (run->waitDue) {
        run->overshootMs.push_back(CounterMs(now - run->waitDue));
        run->waitDue = 0;
    }
    const size_t focused = SETTLING_FRAMES + FOCUSED_FRAMES;
    if (run->frames.size() == focused) {
        run->firstUnfocused = focused;
        PostMessageW(DemoWindow(), WM_ACTIVATE, WA_INACTIVE, 0);
    } else if (run->frames.size() == focused + UNFOCUSED_FRAMES) {
        PostQuitMessage(0);
    }
}

// One run of Main under the coarse Sleep, the timer's creation failing as `timerFailure`
// plans (or not at all).
PacingRun RunUnderCoarseTimer(const PlannedFailure* timerFailure)
{
    PacingRun outcome;
    outcome.mainThread = GetCurrentThreadId();
    run = &outcome;
    DrainThreadQueue();
    ResetTimeline();
    {
        PlatformStandIns standIns;
        if (timerFailure) {
            standIns.calls.plans.push_back(*timerFailure);
        }
        standIns.phases.observer = CountFrames;
        ImportSlot sleep(&__imp_Sleep, &CoarseSleep);
        realSleep = &sleep;
        ImportSlot setTimer(&__imp_SetWaitableTimer, &SetTimerNotingWait);
        realSetTimer = &setTimer;
        outcome.exitCode = Main();
        setTimer.Restore();
        sleep.Restore();
        standIns.Restore();
        outcome.startupComplete = standIns.phases.startupComplete;
        EXPECT_TRUE(NothingHeld(standIns.ledger));
    }
    DrainThreadQueue();
    run = nullptr;
    return outcome;
}

// The median of the intervals between frames [first, last), in milliseconds.
double MedianIntervalMs(const std::vector<int64_t>& frames, size_t first, size_t last)
{
    std::vector<double> intervals;
    for (size_t i = first + 1; i < last; ++i) {
        intervals.push_back(CounterMs(frames[i] - frames[i - 1]));
    }
    return Median(intervals);
}

// Whether the waits set the pace of frames [first, last): nearly every one came after a
// wait. Where the render takes the whole interval it sets the pace itself, and the intervals
// then say nothing about the waits.
bool WaitsSetThePace(const PacingRun& outcome, size_t first, size_t last)
{
    size_t waited = 0;
    for (size_t i = first + 1; i < last; ++i) {
        waited += outcome.afterWait[i] ? 1 : 0;
    }
    return waited * 10 >= (last - first - 1) * 9;
}

// The medians of one run's two phases, and whether the waits set each phase's pace.
struct Pacing {
    double focusedMs, unfocusedMs, renderMs, overshootMs;
    bool focusedPacedByWaits, unfocusedPacedByWaits;
};

// The figures of one run, printed. `waitsOnStandIn`: the waits were the test's stand-in
// Sleep, whose end, at the next tick of the coarse timer, is the stand-in's own making; its
// figures are printed as the stand-in's, not as the program's.
Pacing Measure(const PacingRun& outcome, const char* what, bool waitsOnStandIn)
{
    const Pacing pacing = {
        MedianIntervalMs(outcome.frames, SETTLING_FRAMES, outcome.firstUnfocused),
        MedianIntervalMs(outcome.frames, outcome.firstUnfocused - 1, outcome.frames.size()),
        Median(outcome.renderMs),
        Median(outcome.overshootMs),
        WaitsSetThePace(outcome, SETTLING_FRAMES, outcome.firstUnfocused),
        WaitsSetThePace(outcome, outcome.firstUnfocused - 1, outcome.frames.size()),
    };
    printf("%s (medians): focused frames every %.2f ms, unfocused every %.2f ms; a frame that left time to wait "
           "rendered in %.2f ms; %zu frames, %zu of them after a wait; %d waits on the timer, %d Sleeps\n",
           what, pacing.focusedMs, pacing.unfocusedMs, pacing.renderMs, outcome.frames.size(),
           outcome.overshootMs.size(), outcome.timerWaits, outcome.sleeps);
    if (waitsOnStandIn) {
        printf("the test's stand-in Sleep, ending at the next %.3f ms tick, ended the waits %.2f ms after the time "
               "asked for (the stand-in's figure, not the program's)\n",
               SYSTEM_TIMER_TICK_MS, pacing.overshootMs);
    } else {
        printf("a frame came %.2f ms after the time its wait on the timer asked for\n", pacing.overshootMs);
    }
    return pacing;
}

// A frame never comes before its interval has passed, whatever the render takes: the median
// interval is at least the interval (a frame is counted at the renderer's GdiFlush, before
// the bands, so the render's time is not in it). Where the waits set the pace, the median
// also lies in [pacedFromMs, pacedBelowMs); where the render took the whole interval that is
// not measured, and the test says so in its output. `mustMeasure`: a phase whose interval
// every render leaves time in, so that the test fails when it cannot measure it.
void ExpectPacedAt(double medianMs, bool pacedByWaits, double intervalMs, double pacedFromMs, double pacedBelowMs,
                   const char* phase, bool mustMeasure)
{
    EXPECT_GE(medianMs, intervalMs) << phase << " frames came before their interval had passed";
    if (pacedByWaits) {
        EXPECT_GE(medianMs, pacedFromMs) << phase << " frames";
        EXPECT_LT(medianMs, pacedBelowMs) << phase << " frames";
    } else if (mustMeasure) {
        ADD_FAILURE() << phase << " frames: too few came after a wait to measure the waits' pace";
    } else {
        printf("NOT MEASURED: the %s frames' pace: fewer than 9 in 10 came after a wait (the render took the "
               "whole interval), so the intervals are the render's; only that no frame came early is held\n",
               phase);
    }
}

// Enough frames came after a wait to tell how the waits end.
constexpr size_t FEWEST_WAITED_FRAMES = 10;

constexpr size_t RUN_FRAMES = SETTLING_FRAMES + FOCUSED_FRAMES + UNFOCUSED_FRAMES;

TEST(FramePacing, TheHighResolutionTimerKeepsTenMillisecondFramesUnderACoarseSystemTimer)
{
    PacingRun outcome = RunUnderCoarseTimer(nullptr);
    EXPECT_EQ(outcome.exitCode, 0);
    ASSERT_EQ(outcome.frames.size(), RUN_FRAMES);
    const Pacing pacing = Measure(outcome, "high-resolution timer", false);
    EXPECT_EQ(outcome.sleeps, 0) << "the frames waited with Sleep although the timer was there";
    // Each wait ends about when it asked to, not at the next tick of the system timer.
    ASSERT_GE(outcome.overshootMs.size(), FEWEST_WAITED_FRAMES);
    EXPECT_LT(pacing.overshootMs, SYSTEM_TIMER_TICK_MS / 4);
    // At most about one wait between frames: a wait too short for the rest of the interval
    // shows as many.
    EXPECT_LE(outcome.timerWaits, 2 * static_cast<int>(RUN_FRAMES));
    // Between the interval and half a system-timer tick above it: the coarse timer's pace
    // would be a whole tick.
    ExpectPacedAt(pacing.focusedMs, pacing.focusedPacedByWaits, 10.0, 10.0, 10.0 + SYSTEM_TIMER_TICK_MS / 2,
                  "focused", false);
    ExpectPacedAt(pacing.unfocusedMs, pacing.unfocusedPacedByWaits, 250.0, 250.0, 250.0 + SYSTEM_TIMER_TICK_MS / 2,
                  "unfocused", true);
}

TEST(FramePacing, WithTheHighResolutionFlagRefusedFramesFollowTheSystemTimer)
{
    const PlannedFailure refused = {CALL_CREATE_TIMER, 0, ERROR_INVALID_PARAMETER};
    PacingRun outcome = RunUnderCoarseTimer(&refused);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.startupComplete);
    ASSERT_EQ(outcome.frames.size(), RUN_FRAMES);
    const Pacing pacing = Measure(outcome, "no high-resolution timer: Sleep on the test's coarse stand-in", true);
    EXPECT_EQ(outcome.timerWaits, 0);
    EXPECT_GT(outcome.sleeps, 0);
    // The waits end at the system timer's ticks, well after the time they asked for.
    ASSERT_GE(outcome.overshootMs.size(), FEWEST_WAITED_FRAMES);
    EXPECT_GE(pacing.overshootMs, SYSTEM_TIMER_TICK_MS / 4);
    // The program asked for the rest of the interval; the stand-in ended each Sleep at the
    // next tick: the focused frames come a tick apart (within 0.5 ms), the unfocused ones
    // at the tick after their 250 ms (16 ticks), seen here 265.6 ms apart.
    ExpectPacedAt(pacing.focusedMs, pacing.focusedPacedByWaits, 10.0, SYSTEM_TIMER_TICK_MS - 0.5,
                  SYSTEM_TIMER_TICK_MS + 0.5, "focused", false);
    ExpectPacedAt(pacing.unfocusedMs, pacing.unfocusedPacedByWaits, 250.0, 250.0,
                  250.0 + 1.5 * SYSTEM_TIMER_TICK_MS, "unfocused", true);
}

} // namespace
