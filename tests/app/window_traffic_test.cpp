// The whole program under thousands of window operations from a second thread: it keeps its rules and exits with 0.
#include "app/application.h"
#include "app/main_loop.h"
#include "render/frame_steps.h"
#include "tests/support/platform_stand_ins.h"
#include "tests/support/run_leftovers.h"
#include "tests/support/window_traffic.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

namespace {

constexpr int TRAFFIC_OPERATIONS = 1500;

TrafficSeed PrintSeed(TrafficSeed seed)
{
    if (!seed.valid) {
        printf("window traffic seed: %s is not a number from 0 to 4294967295\n", TRAFFIC_SEED_VARIABLE);
    } else if (seed.replayed) {
        printf("window traffic seed %u, from %s\n", seed.value, TRAFFIC_SEED_VARIABLE);
    } else {
        printf("window traffic seed %u (%s=%u replays it)\n", seed.value, TRAFFIC_SEED_VARIABLE, seed.value);
    }
    fflush(stdout);
    return seed;
}

// Drawn before the test framework starts, so that the seed is the first line of the output,
// and printed at once, so that it is there even when the run crashes.
const TrafficSeed trafficSeed = PrintSeed(ChooseTrafficSeed());

// Everything the two threads share; the events are made before the stand-ins go in, so
// that the test's own handles stay out of the ledger.
struct TrafficRun {
    HANDLE ready = nullptr;    // set once the driving thread's window exists
    HANDLE started = nullptr;  // set once start-up is complete and the window is known
    HANDLE finished = nullptr; // set once Main has returned
    HWND window = nullptr;
    HWND other = nullptr;      // the driving thread's own window
    TrafficFigures figures;

    // Seen on the main thread.
    Application* application = nullptr;
    bool sawQuitting = false;
    int framesActive = 0, framesBackground = 0;
    std::vector<std::string> breaches;
};

TrafficRun run;
PlatformStandIns* standIns = nullptr;

void Breach(const std::string& what)
{
    if (run.breaches.size() < 20) {
        run.breaches.push_back(what + " (state " + std::to_string(run.application->state) + ", frame " +
                               std::to_string(standIns->phases.frames) + ")");
    }
}

// The state machine's rules, checked on the main thread at every frame, quit post and
// message step.
void WatchRules(PlatformEvent event)
{
    if (event == EVENT_STARTUP_COMPLETE) {
        auto* listener = static_cast<MainWindowListener*>(standIns->ledger.lastCreationParameter);
        run.application = static_cast<Application*>(listener->control);
        run.window = run.application->window;
        SetEvent(run.started);
        return;
    }
    if (!run.application) {
        return;
    }
    const Application& application = *run.application;
    if (run.sawQuitting && application.state != APP_STATE_QUITTING) {
        Breach("left APP_STATE_QUITTING");
    }
    if (application.state == APP_STATE_QUITTING) {
        run.sawQuitting = true;
    }
    if (application.state == APP_STATE_STARTING) {
        Breach("back in APP_STATE_STARTING");
    }
    if (event == EVENT_QUIT_POSTED && standIns->phases.quitPosts > 1) {
        Breach("a second quit message");
    }
    if (event != EVENT_FRAME) {
        return;
    }
    if (application.state == APP_STATE_ACTIVE) {
        ++run.framesActive;
    } else if (application.state == APP_STATE_BACKGROUND) {
        ++run.framesBackground;
    } else {
        Breach("a frame outside the active and background states");
    }
    if (!application.window) {
        Breach("a frame without a window");
    } else if (IsIconic(application.window) || application.listener.minimized) {
        Breach("a frame while minimised");
    }
}

LRESULT CALLBACK OtherWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// The driving thread: its own window first, then the traffic once the demo has started,
// then WM_USER; it keeps answering its window's messages until Main has returned.
DWORD WINAPI Drive(void*)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = OtherWindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TrafficOtherWindow";
    RegisterClassExW(&windowClass);
    run.other = CreateWindowExW(0, windowClass.lpszClassName, L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 200,
                                320, 240, nullptr, nullptr, windowClass.hInstance, nullptr);
    SetEvent(run.ready);

    if (WaitForSingleObject(run.started, 60000) == WAIT_OBJECT_0) {
        run.figures = DriveWindowTraffic(run.window, run.other, TRAFFIC_OPERATIONS, trafficSeed.value);
        PostMessageW(run.window, WM_USER, 0, 0);
    }
    while (MsgWaitForMultipleObjects(1, &run.finished, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        window_traffic::PumpOwnMessages();
    }
    DestroyWindow(run.other);
    UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
    return 0;
}

TEST(WindowTraffic, TheDemoKeepsItsRulesAndExitsWithZero)
{
    ASSERT_TRUE(trafficSeed.valid);
    run.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    run.started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    run.finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE driver = CreateThread(nullptr, 0, Drive, nullptr, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(run.ready, 30000), WAIT_OBJECT_0);
    ASSERT_NE(run.other, nullptr);

    uint8_t exitCode;
    DWORD startTime = GetTickCount();
    PlatformStandIns platform;
    standIns = &platform;
    platform.phases.observer = WatchRules;
    exitCode = Main();
    platform.Restore();
    DWORD elapsed = GetTickCount() - startTime;
    SetEvent(run.finished);
    EXPECT_EQ(WaitForSingleObject(driver, 30000), WAIT_OBJECT_0);
    CloseHandle(driver);
    CloseHandle(run.ready);
    CloseHandle(run.started);
    CloseHandle(run.finished);

    const TrafficFigures& figures = run.figures;
    printf("window traffic, seed %u: %d operations (", trafficSeed.value, figures.operations);
    for (int kind = 0; kind < TRAFFIC_KIND_COUNT; ++kind) {
        printf("%s%s %d", kind ? ", " : "", TRAFFIC_KIND_NAMES[kind], figures.byKind[kind]);
    }
    printf("), %d not taken within 50 ms, sequence #%08x; %d frames (%d active, %d background), %d quit posts, "
           "exit code %d, %lu ms\n",
           figures.unanswered, figures.ending, platform.phases.frames, run.framesActive, run.framesBackground,
           platform.phases.quitPosts, exitCode, elapsed);

    // The demo may only end the traffic early by reaching the end of its timeline.
    if (demoClock <= DEMO_END) {
        EXPECT_EQ(figures.operations, TRAFFIC_OPERATIONS) << "the window went away before the traffic ended";
    }
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(platform.phases.quitPosts, 1);
    EXPECT_TRUE(run.sawQuitting);
    EXPECT_GT(platform.phases.frames, 0);
    for (const std::string& breach : run.breaches) {
        ADD_FAILURE() << breach;
    }
    EXPECT_TRUE(NothingHeld(platform.ledger));
    EXPECT_TRUE(ReleasedInReverseOrder(platform.ledger, 0, DEVICE_CONTEXTS));
    EXPECT_TRUE(platform.AllThreadsExited());
    EXPECT_EQ(CountEngineWindows(GetCurrentThreadId()), 0);
}

} // namespace
