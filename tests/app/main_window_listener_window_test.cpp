// The main window's listener behind the real window procedure, in a window of the engine's class.
#include "app/main_window_listener.h"

#include "app/present_frame.h"
#include "platform/module_instance.h"
#include "platform/window_registry.h"
#include "present/surface_pools.h"
#include "tests/support/recording_control.h"
#include "tests/support/test_window.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

typedef std::vector<ControlReport> Reports;

constexpr uint32_t BACKGROUND = 0x0000FF;

LPARAM PackSize(int32_t width, int32_t height)
{
    return static_cast<LPARAM>(static_cast<uint32_t>(height) << 16 | static_cast<uint16_t>(width));
}

bool Contains(const Reports& reports, const ControlReport& report)
{
    return std::find(reports.begin(), reports.end(), report) != reports.end();
}

// The window system, the pools, a 32 x 16 frame of the test pattern, and a 64 x 48 window
// made by CreatePlatformWindow and bound to the listener.
class ListenerWindowTest : public ::testing::Test {
protected:
    RecordingControl control;
    MainWindowListener listener{&control};
    FrameSurface* surface = nullptr;
    HWND window = NO_WINDOW;

    void SetUp() override
    {
        moduleInstance = GetModuleHandleA(nullptr);
        ASSERT_EQ(StartWindowSystem(), RESULT_OK);
        ASSERT_TRUE(CreatePaintTargetPool());
        ASSERT_TRUE(CreateSurfacePool());
        const ImageDesc desc = {32, 16, 128, nullptr, PIXEL_FORMAT_32BPP};
        ASSERT_EQ(CreateFrameSurface(desc, &surface), RESULT_OK);
        FillPattern(surface);
        ASSERT_EQ(CreatePlatformWindow(&window, &listener, Bounds{0, 0, 64, 48}), RESULT_OK) << "needs a display";
    }
    void TearDown() override
    {
        if (IsWindow(window)) {
            DestroyWindow(window);
        }
        if (surface) {
            DeleteFrameSurface(surface);
        }
        DestroySurfacePool();
        DestroyPaintTargetPool();
        StopWindowSystem();
    }

    // Paints the whole client area through the window procedure, over a blue background.
    WindowPixels Repaint()
    {
        FillWindow(window, BACKGROUND);
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        return CaptureWindow(window);
    }

    static uint32_t Empty(int32_t, int32_t) { return 0x303030; }
    static uint32_t Framed(int32_t x, int32_t y) { return x < 32 && y < 16 ? PatternColor(x, y) : BACKGROUND; }
};

// Each test opens one window only: under Wine, destroying an activated window on a display
// without a window manager takes two seconds.

TEST_F(ListenerWindowTest, ShowingReportsActivationAndPaintsTheEmptyColourUntilAFrame)
{
    Reports reports = control.Take();
    EXPECT_TRUE(Contains(reports, ControlReport{CALL_ACTIVATED, 0, 0}));
    EXPECT_TRUE(Contains(reports, ControlReport{CALL_RESIZED, 64, 48}));
    EXPECT_TRUE(listener.active);

    EXPECT_TRUE(ShowsEverywhere(Repaint(), Empty));
    PresentFrame(listener, window, surface);
    EXPECT_TRUE(ShowsEverywhere(Repaint(), Framed));
    SendMessageW(window, WM_SIZE, SIZE_MAXIMIZED, PackSize(64, 48));
    EXPECT_TRUE(ShowsEverywhere(Repaint(), Empty));
}

TEST_F(ListenerWindowTest, MinimisingHoldsActivationBackAndEscapeOrCloseAskToClose)
{
    control.Take();
    SendMessageW(window, WM_SIZE, SIZE_MINIMIZED, 0);
    SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(control.Take(), (Reports{{CALL_MINIMIZED, 0, 0}}));
    SendMessageW(window, WM_SIZE, SIZE_RESTORED, PackSize(64, 48));
    EXPECT_EQ(control.Take(), (Reports{{CALL_DEACTIVATED, 0, 0}, {CALL_RESIZED, 64, 48}}));

    const LPARAM firstPress = 0x00010001, repeat = 0x40010001, release = static_cast<LPARAM>(0xC0010001);
    SendMessageW(window, WM_KEYDOWN, VK_ESCAPE, firstPress);
    SendMessageW(window, WM_KEYDOWN, VK_ESCAPE, repeat);
    SendMessageW(window, WM_KEYUP, VK_ESCAPE, release);
    SendMessageW(window, WM_KEYDOWN, 'A', firstPress);
    SendMessageW(window, WM_CLOSE, 0, 0);
    const ControlReport close = {CALL_REQUEST_CLOSE, 0, 0};
    EXPECT_EQ(control.Take(), (Reports{close, close, close}));
    EXPECT_TRUE(IsWindow(window)); // closing is the application's decision

    DestroyWindow(window);
    EXPECT_TRUE(Contains(control.Take(), ControlReport{CALL_WINDOW_DESTROYED, 0, 0}));
}

} // namespace
