// The whole program's frame intervals when Sleep ends only at the ticks of a coarse system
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

int64_t CounterFrequency()
{
    LARGE_INTEGER value = {};
    QueryPerformanceFrequency(&value);
    return value.QuadPart;
}

// Sleep as the default system timer gives it: it ends at the first tick, counted on the
// performance counter, at or after the time asked for.
ImportSlot* realSleep = nullptr;
int coarseSleeps = 0;

void WINAPI CoarseSleep(DWORD milliseconds)
{
    ++coarseSleeps;
    const int64_t frequency = CounterFrequency();
    const int64_t tick = frequency / SYSTEM_TIMER_TICKS_PER_SECOND;
    const int64_t due = Counter() + static_cast<int64_t>(milliseconds) * frequency / 1000;
    const int64_t end = (due + tick - 1) / tick * tick;
    auto sleep = realSleep->Real<decltype(&::Sleep)>();
    for (int64_t now = Counter(); now < end; now = Counter()) {
        sleep(static_cast<DWORD>((end - now) * 1000 / frequency));
    }
}

// What one run saw: the performance counter at every frame, and when the focus went.
struct PacingRun {
    uint8_t exitCode = 0;
    bool startupComplete = false;
    std::vector<int64_t> frames;
    size_t firstUnfocused = 0; // index of the first frame after the focus went
    int sleeps = 0;
    int timerWaits = 0;
    int64_t lastTimerDue = 0;  // when the last wait on the timer was due, on the counter
    double latenessMsSum = 0;  // how late frames came after the wait before them was due
    int latenessCount = 0;
};

PacingRun* run = nullptr;

// Passes the timer's setting on, and notes when it is due.
ImportSlot* realSetTimer = nullptr;

BOOL WINAPI SetTimerNotingDue(HANDLE timer, const LARGE_INTEGER* due, LONG period, PTIMERAPCROUTINE routine,
                              LPVOID argument, BOOL resume)
{
    if (run && due->QuadPart < 0) {
        ++run->timerWaits;
        run->lastTimerDue = Counter() + (-due->QuadPart) * CounterFrequency() / 10000000;
    }
    return realSetTimer->Real<decltype(&::SetWaitableTimer)>()(timer, due, period, routine, argument, resume);
}

HWND DemoWindow()
{
    return FindEngineWindows(GetCurrentThreadId()).main;
}

// Frames are counted where the renderer flushes GDI, once a frame. After the focused frames
// the window is told it lost the activation; after the unfocused ones, the run ends.
void CountFrames(PlatformEvent event)
{
    if (event != EVENT_FRAME) {
        return;
    }
    const int64_t now = Counter();
    run->frames.push_back(now);
    if (run->lastTimerDue) {
        run->latenessMsSum += static_cast<double>(now - run->lastTimerDue) * 1000.0 / CounterFrequency();
        ++run->latenessCount;
        run->lastTimerDue = 0;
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
    run = &outcome;
    DrainThreadQueue();
    ResetTimeline();
    coarseSleeps = 0;
    {
        PlatformStandIns standIns;
        if (timerFailure) {
            standIns.calls.plans.push_back(*timerFailure);
        }
        standIns.phases.observer = CountFrames;
        ImportSlot sleep(&__imp_Sleep, &CoarseSleep);
        realSleep = &sleep;
        ImportSlot setTimer(&__imp_SetWaitableTimer, &SetTimerNotingDue);
        realSetTimer = &setTimer;
        outcome.exitCode = Main();
        setTimer.Restore();
        sleep.Restore();
        standIns.Restore();
        outcome.startupComplete = standIns.phases.startupComplete;
        EXPECT_TRUE(NothingHeld(standIns.ledger));
    }
    outcome.sleeps = coarseSleeps;
    DrainThreadQueue();
    run = nullptr;
    return outcome;
}

// The median of the intervals between frames [first, last), in milliseconds.
double MedianIntervalMs(const std::vector<int64_t>& frames, size_t first, size_t last)
{
    std::vector<double> intervals;
    const double frequency = static_cast<double>(CounterFrequency());
    for (size_t i = first + 1; i < last; ++i) {
        intervals.push_back(static_cast<double>(frames[i] - frames[i - 1]) * 1000.0 / frequency);
    }
    std::sort(intervals.begin(), intervals.end());
    return intervals.empty() ? 0.0 : intervals[intervals.size() / 2];
}

void ExpectPacedAt(double medianMs, double intervalMs)
{
    EXPECT_GE(medianMs, intervalMs);
    EXPECT_LT(medianMs, intervalMs + SYSTEM_TIMER_TICK_MS / 2);
}

TEST(FramePacing, TheHighResolutionTimerKeepsTenMillisecondFramesUnderACoarseSystemTimer)
{
    PacingRun outcome = RunUnderCoarseTimer(nullptr);
    EXPECT_EQ(outcome.exitCode, 0);
    ASSERT_EQ(outcome.frames.size(), static_cast<size_t>(SETTLING_FRAMES + FOCUSED_FRAMES + UNFOCUSED_FRAMES));
    double focused = MedianIntervalMs(outcome.frames, SETTLING_FRAMES, outcome.firstUnfocused);
    double unfocused = MedianIntervalMs(outcome.frames, outcome.firstUnfocused - 1, outcome.frames.size());
    const int frames = static_cast<int>(outcome.frames.size());
    printf("high-resolution timer, Sleep on %.3f ms ticks: focused frames every %.2f ms, unfocused every %.2f ms "
           "(medians); %d waits on the timer for %d frames, a frame %.2f ms after its wait was due (mean); %d Sleeps\n",
           SYSTEM_TIMER_TICK_MS, focused, unfocused, outcome.timerWaits, frames,
           outcome.latenessCount ? outcome.latenessMsSum / outcome.latenessCount : 0.0, outcome.sleeps);
    // A frame comes once the whole milliseconds left were waited out: up to a millisecond
    // after the interval, plus however late the timer fires. Half a system-timer tick
    // would already be the coarse timer's pacing.
    ExpectPacedAt(focused, 10.0);
    ExpectPacedAt(unfocused, 250.0);
    EXPECT_EQ(outcome.sleeps, 0) << "the frames waited with Sleep although the timer was there";
    // About one wait between frames: a wait too short for the rest of the interval shows as
    // many.
    EXPECT_GE(outcome.timerWaits, frames / 2);
    EXPECT_LE(outcome.timerWaits, 2 * frames);
}

TEST(FramePacing, WithTheHighResolutionFlagRefusedFramesFollowTheSystemTimer)
{
    const PlannedFailure refused = {CALL_CREATE_TIMER, 0, ERROR_INVALID_PARAMETER};
    PacingRun outcome = RunUnderCoarseTimer(&refused);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.startupComplete);
    ASSERT_EQ(outcome.frames.size(), static_cast<size_t>(SETTLING_FRAMES + FOCUSED_FRAMES + UNFOCUSED_FRAMES));
    double focused = MedianIntervalMs(outcome.frames, SETTLING_FRAMES, outcome.firstUnfocused);
    printf("no high-resolution timer, Sleep on %.3f ms ticks: focused frames every %.2f ms (median), %d Sleeps\n",
           SYSTEM_TIMER_TICK_MS, focused, outcome.sleeps);
    EXPECT_NEAR(focused, SYSTEM_TIMER_TICK_MS, 0.5);
    EXPECT_GT(outcome.sleeps, 0);
}

} // namespace
