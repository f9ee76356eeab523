// The Application's pacing per state and the guards of its state machine.
#include "app/application.h"
#include "app/clock.h"
#include "app/frame_timer.h"
#include "render/frame_steps.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_leftovers.h"

#include <gtest/gtest.h>

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    FakeClock clock;
    Application application;

    void SetUp() override
    {
        StartClock();
        DrainQuitMessages();
    }
    void TearDown() override
    {
        DrainQuitMessages();
    }

    // Puts the application in `state` with its last frame at the clock's current time.
    void Enter(AppState state)
    {
        application.state = state;
        application.lastFrameTime = NowMicroseconds();
    }

    static int DrainQuitMessages()
    {
        return DrainThreadQueue();
    }
};

TEST_F(ApplicationTest, QuittingTickReturnsAtOnce)
{
    Enter(APP_STATE_QUITTING);
    application.lastFrameTime = 1234;
    int reads = FakeClock::counterReads;
    EXPECT_TRUE(application.Tick());
    EXPECT_EQ(application.lastFrameTime, 1234u);
    EXPECT_EQ(FakeClock::counterReads, reads);
    EXPECT_EQ(FakeClock::sleeps, 0);
}

// The rest of the state's interval in whole milliseconds, the elapsed time's fraction
// dropped: slept without the frame timer, waited on it with it (its due time relative, in
// 100 ns units, and nothing sleeps). The frame time stays until the interval has passed; an
// elapsed time equal to the interval waits nothing and takes the frame's time.
TEST_F(ApplicationTest, TheRestOfTheIntervalIsWaitedInWholeMilliseconds)
{
    struct Case { AppState state; int64_t elapsedUs; DWORD waitMs; };
    const Case cases[] = {
        {APP_STATE_ACTIVE, 4000, 6},
        {APP_STATE_ACTIVE, 9999, 1},
        {APP_STATE_ACTIVE, 0, 10},
        {APP_STATE_ACTIVE, 10000, 0},
        {APP_STATE_BACKGROUND, 100000, 150},
        {APP_STATE_BACKGROUND, 249999, 1},
        {APP_STATE_SUSPENDED, 0, 1000},
        {APP_STATE_SUSPENDED, 1000, 999},
        {APP_STATE_STARTING, 999999, 1},
    };
    for (bool withTimer : {false, true}) {
        if (withTimer) {
            ASSERT_EQ(CreateFrameTimer(&application.frameTimer), RESULT_OK);
            ASSERT_NE(application.frameTimer, nullptr);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (withTimer ? "timer" : "Sleep") << ", state " << c.state << " after "
                                            << c.elapsedUs << " us");
            Enter(c.state);
            uint64_t lastFrame = application.lastFrameTime;
            FakeClock::now += c.elapsedUs;
            int sleeps = FakeClock::sleeps;
            int settings = FakeClock::timerSettings;
            EXPECT_FALSE(application.Tick());
            const bool waits = c.waitMs > 0;
            EXPECT_EQ(FakeClock::sleeps, sleeps + (waits && !withTimer ? 1 : 0));
            EXPECT_EQ(FakeClock::timerSettings, settings + (waits && withTimer ? 1 : 0));
            if (waits && withTimer) {
                EXPECT_EQ(FakeClock::lastDueTime, -static_cast<LONGLONG>(c.waitMs) * 10000);
            } else if (waits) {
                EXPECT_EQ(FakeClock::lastSleep, c.waitMs);
            }
            EXPECT_EQ(application.lastFrameTime, waits ? lastFrame : lastFrame + c.elapsedUs);
        }
    }
    DestroyFrameTimer(&application.frameTimer);
    EXPECT_EQ(application.frameTimer, nullptr);
}

TEST_F(ApplicationTest, SuspendedTicksAlternateBetweenSleepingAndMovingTheFrameTime)
{
    Enter(APP_STATE_SUSPENDED);
    for (int second = 1; second <= 3; ++second) {
        int sleeps = FakeClock::sleeps;
        EXPECT_FALSE(application.Tick());
        EXPECT_EQ(FakeClock::sleeps, sleeps + 1);
        EXPECT_EQ(FakeClock::lastSleep, 1000u);
        EXPECT_FALSE(application.Tick());
        EXPECT_EQ(FakeClock::sleeps, sleeps + 1);
        EXPECT_EQ(application.lastFrameTime, NowMicroseconds());
    }
}

TEST_F(ApplicationTest, NotificationsMoveTheStateUntilQuitting)
{
    struct Step { void (Application::*notify)(); AppState expected; };
    const Step steps[] = {
        {&Application::NotifyActivated, APP_STATE_ACTIVE},
        {&Application::NotifyDeactivated, APP_STATE_BACKGROUND},
        {&Application::NotifyMinimized, APP_STATE_SUSPENDED},
        {&Application::NotifyActivated, APP_STATE_ACTIVE},
        {&Application::NotifyWindowDestroyed, APP_STATE_QUITTING},
        {&Application::NotifyActivated, APP_STATE_QUITTING},
        {&Application::NotifyDeactivated, APP_STATE_QUITTING},
        {&Application::NotifyMinimized, APP_STATE_QUITTING},
        {&Application::NotifyWindowDestroyed, APP_STATE_QUITTING},
    };
    application.state = APP_STATE_SUSPENDED;
    for (const Step& step : steps) {
        (application.*step.notify)();
        EXPECT_EQ(application.state, step.expected);
    }
    application.NotifyResized(-5, 1 << 20);
    EXPECT_EQ(application.state, APP_STATE_QUITTING);
    // Two destructions, one quit message: the second found the state already quitting.
    EXPECT_EQ(DrainQuitMessages(), 1);
}

TEST_F(ApplicationTest, WindowDestroyedForgetsTheWindowAndPostsQuitZero)
{
    application.state = APP_STATE_ACTIVE;
    application.window = reinterpret_cast<HWND>(0x1234);
    application.NotifyWindowDestroyed();
    EXPECT_EQ(application.window, nullptr);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 0u);
}

TEST_F(ApplicationTest, ShutdownReturnsItsCodeAndCanRunTwice)
{
    EXPECT_EQ(application.Shutdown(0), 0);
    EXPECT_EQ(application.state, APP_STATE_QUITTING);
    EXPECT_EQ(application.Shutdown(255), 255);
    application.RequestClose(); // no window: nothing to do
    EXPECT_EQ(application.window, nullptr);
    EXPECT_EQ(DrainQuitMessages(), 0);
}

} // namespace

// The real thing: Init builds the renderer and shows the window; ticks render by state.
namespace {

class RunningApplicationTest : public ::testing::Test {
protected:
    FakeClock clock;
    Application application;

    void SetUp() override
    {
        StartClock();
        ResetTimeline();
        ASSERT_TRUE(application.Init());
    }
    void TearDown() override
    {
        EXPECT_EQ(application.Shutdown(0), 0);
        DrainThreadQueue();
    }

    // Advances the fake clock by `us`, ticks once and says whether a frame was rendered
    // (the demo clock moved by exactly the elapsed time since the last frame).
    bool TickAfter(int64_t us, uint64_t* handedToRenderer = nullptr)
    {
        FakeClock::now += us;
        uint64_t before = application.lastFrameTime;
        Fixed clockBefore = demoClock;
        EXPECT_FALSE(application.Tick());
        if (demoClock == clockBefore) {
            return false;
        }
        uint64_t elapsed = application.lastFrameTime - before;
        EXPECT_EQ(demoClock - clockBefore, ElapsedSeconds(elapsed));
        if (handedToRenderer) {
            *handedToRenderer = elapsed;
        }
        return true;
    }
};

TEST_F(RunningApplicationTest, FramesFollowTheStatesPacing)
{
    // Showing the window activated it inside Init.
    EXPECT_EQ(application.state, APP_STATE_ACTIVE);
    EXPECT_NE(application.window, nullptr);
    EXPECT_NE(application.outputSurface, nullptr);

    EXPECT_FALSE(TickAfter(4000)); // sleeps the rest of 10 ms
    EXPECT_TRUE(TickAfter(0));
    EXPECT_EQ(application.listener.currentSurface, application.outputSurface); // presented
    EXPECT_TRUE(TickAfter(10000));

    application.NotifyDeactivated();
    EXPECT_FALSE(TickAfter(100000));
    uint64_t handed = 0;
    EXPECT_TRUE(TickAfter(0, &handed)); // the sleep took it to 250 ms
    EXPECT_EQ(handed, 250000u);

    application.NotifyMinimized();
    for (int second = 0; second < 3; ++second) {
        EXPECT_FALSE(TickAfter(0)); // sleeps the rest of the second
        EXPECT_FALSE(TickAfter(0)); // moves the frame time, renders nothing
    }
    application.NotifyActivated();
    handed = 0;
    EXPECT_TRUE(TickAfter(20000, &handed));
    EXPECT_EQ(handed, 20000u); // only the time since the last suspended wake-up
}

TEST_F(RunningApplicationTest, ASecondMainWindowIsRefusedAndTheFirstKept)
{
    HWND window = application.window;
    int windows = CountEngineWindows(GetCurrentThreadId());
    EXPECT_EQ(application.CreateMainWindow(), RESULT_WRONG_STATE);
    EXPECT_EQ(application.window, window);
    EXPECT_EQ(CountEngineWindows(GetCurrentThreadId()), windows);
}

TEST_F(RunningApplicationTest, TheTimelinePostsQuitCodeZeroOncePastFiftySeconds)
{
    // 16 s a frame: scenes 1 and 2 start at the first two frames, the fourth passes 50 s.
    MSG message;
    for (int frame = 1; frame <= 3; ++frame) {
        EXPECT_TRUE(TickAfter(16000000)) << "frame " << frame;
        EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "frame " << frame;
    }
    EXPECT_EQ(sceneIndex, 2);
    EXPECT_TRUE(TickAfter(16000000));
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 0u); // the process's exit code
}

} // namespace

// Init leaves the state suspended until the window reports its activation: a window shown
// without being activated gets no frame.
extern "C" void* __imp_ShowWindow; // the test executable's import slot, as in import_slot.h

namespace {

using ShowWindowCall = BOOL(WINAPI*)(HWND, int);
ShowWindowCall realShowWindow = nullptr;

BOOL WINAPI ShowWithoutActivating(HWND window, int)
{
    return realShowWindow(window, SW_SHOWNA);
}

TEST(StartingApplication, NothingRendersBeforeTheWindowReportsItsActivation)
{
    FakeClock clock;
    StartClock();
    ResetTimeline();
    Application application;
    {
        ImportSlot show{&__imp_ShowWindow, &ShowWithoutActivating};
        realShowWindow = show.Real<ShowWindowCall>();
        ASSERT_TRUE(application.Init());
    }
    EXPECT_NE(application.window, nullptr);
    EXPECT_TRUE(IsWindowVisible(application.window));
    EXPECT_NE(GetActiveWindow(), application.window);
    EXPECT_EQ(application.state, APP_STATE_SUSPENDED);
    for (int tick = 0; tick < 6; ++tick) {
        FakeClock::now += 500000;
        EXPECT_FALSE(application.Tick());
    }
    EXPECT_FALSE(demoClockStarted) << "a frame was rendered";
    EXPECT_EQ(application.listener.currentSurface, nullptr);

    // The activation starts the frames.
    SetActiveWindow(application.window);
    EXPECT_EQ(application.state, APP_STATE_ACTIVE);
    FakeClock::now += 10000;
    EXPECT_FALSE(application.Tick());
    EXPECT_TRUE(demoClockStarted);
    EXPECT_EQ(application.listener.currentSurface, application.outputSurface);

    EXPECT_EQ(application.Shutdown(0), 0);
    DrainThreadQueue();
}

} // namespace
