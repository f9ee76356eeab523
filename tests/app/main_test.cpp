// Main's exit codes: the quit message's low byte, 255 when the queue fails or start-up fails.
#include "app/main_loop.h"
#include "tests/support/import_slot.h"
#include "tests/support/platform_stand_ins.h"
#include "tests/support/run_leftovers.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace {

HWND DemoWindow()
{
    return FindEngineWindows(GetCurrentThreadId()).main;
}

TEST(Main, QuitMessageCodeBecomesTheExitCodeAndLaterMessagesStayQueued)
{
    DrainThreadQueue();
    PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 0x1234, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 7, 0, 0);
    EXPECT_EQ(Main(), 0x34);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_APP + 7, WM_APP + 7, PM_REMOVE));
    DrainThreadQueue();
}

// The blocking pump runs once the application is quitting. To get there without the drain
// seeing the quit message first, the drain's PeekMessageW hides WM_QUIT, and the first call
// destroys the window with WM_USER.
ImportSlot* peekSlot;
bool destroyRequested;

BOOL WINAPI PeekHidingQuit(MSG* message, HWND window, UINT first, UINT last, UINT remove)
{
    if (!destroyRequested) {
        destroyRequested = true;
        PostMessageW(DemoWindow(), WM_USER, 0, 0);
    }
    BOOL got = peekSlot->Real<decltype(&::PeekMessageW)>()(message, window, first, last, remove);
    return got && message->message != WM_QUIT;
}

TEST(Main, FailingGetMessageEndsWith255)
{
    DrainThreadQueue();
    destroyRequested = false;
    uint8_t code;
    {
        PlatformStandIns platform;
        platform.calls.plans.push_back({CALL_GET_MESSAGE, 0, ERROR_INVALID_PARAMETER, -1});
        ImportSlot peek(&__imp_PeekMessageW, &PeekHidingQuit);
        peekSlot = &peek;
        code = Main();
        peek.Restore();
        platform.Restore();
        EXPECT_EQ(platform.calls.failures, 1);
    }
    EXPECT_TRUE(destroyRequested);
    EXPECT_EQ(code, 255);
    DrainThreadQueue();
}

// Messages for a window of the test's own, to see which the blocking pump dispatched.
std::vector<UINT> delivered;

LRESULT CALLBACK RecordDelivery(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_APP) {
        delivered.push_back(message);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The drain passes everything on until the demo's window is gone; from then on it finds the
// queue empty, so what follows reaches the blocking pump: two messages for the test's window
// and a quit message with a code of its own, queued ahead of the application's quit.
HWND recorder;
bool queuedForPump;

BOOL WINAPI PeekUntilWindowGone(MSG* message, HWND window, UINT first, UINT last, UINT remove)
{
    if (!destroyRequested) {
        destroyRequested = true;
        PostMessageW(DemoWindow(), WM_USER, 0, 0);
    }
    if (destroyRequested && !DemoWindow()) {
        if (!queuedForPump) {
            queuedForPump = true;
            PostMessageW(recorder, WM_APP + 1, 0, 0);
            PostMessageW(recorder, WM_APP + 2, 0, 0);
            PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 0x2A7, 0);
        }
        return FALSE;
    }
    return peekSlot->Real<decltype(&::PeekMessageW)>()(message, window, first, last, remove);
}

TEST(Main, TheBlockingPumpDispatchesWhatComesBeforeTheQuitAndEndsWithItsCode)
{
    DrainThreadQueue();
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = RecordDelivery;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"MainTestRecorder";
    ASSERT_NE(RegisterClassExW(&windowClass), 0);
    recorder = CreateWindowExW(0, windowClass.lpszClassName, L"recorder", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               windowClass.hInstance, nullptr);
    ASSERT_NE(recorder, nullptr);
    delivered.clear();
    destroyRequested = false;
    queuedForPump = false;
    uint8_t code;
    {
        ImportSlot peek(&__imp_PeekMessageW, &PeekUntilWindowGone);
        peekSlot = &peek;
        code = Main();
    }
    EXPECT_TRUE(queuedForPump);
    EXPECT_EQ(code, 0xA7);
    EXPECT_EQ(delivered, (std::vector<UINT>{WM_APP + 1, WM_APP + 2}));
    DestroyWindow(recorder);
    UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
    DrainThreadQueue();
}

TEST(Main, FailedStartUpEndsWith255AndLeavesNoWindow)
{
    DrainThreadQueue();
    uint8_t code;
    {
        PlatformStandIns platform;
        platform.calls.plans.push_back({CALL_CREATE_WINDOW, 0, ERROR_NOT_ENOUGH_MEMORY});
        code = Main();
        platform.Restore();
        EXPECT_EQ(platform.calls.failures, 1);
        EXPECT_TRUE(NothingHeld(platform.ledger));
    }
    EXPECT_EQ(code, 255);
    EXPECT_EQ(DemoWindow(), nullptr);
    // Both classes were unregistered: a second, normal run starts and quits cleanly.
    PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 0, 0);
    EXPECT_EQ(Main(), 0);
}

} // namespace
