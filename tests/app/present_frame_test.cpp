// PresentFrame into a real window: what lands, what stays, and every way it gives up.
#include "app/present_frame.h"

#include "app/main_window_listener.h"
#include "present/surface_pools.h"
#include "tests/support/recording_control.h"
#include "tests/support/platform_stand_ins.h"
#include "tests/support/test_window.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t BACKGROUND = 0x0000FF;

// Pools, a 32 x 16 surface of the test pattern, and a listener with a recording control.
class PresentFrameTest : public ::testing::Test {
protected:
    RecordingControl control;
    MainWindowListener listener{&control};
    FrameSurface* surface = nullptr;
    HWND window = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(CreatePaintTargetPool());
        ASSERT_TRUE(CreateSurfacePool());
        const ImageDesc desc = {32, 16, 128, nullptr, PIXEL_FORMAT_32BPP};
        ASSERT_EQ(CreateFrameSurface(desc, &surface), RESULT_OK);
        FillPattern(surface);
    }
    void TearDown() override
    {
        // Runs even when an assertion in SetUp or a test stopped early, so both pointers are
        // tested first; the surface goes before the pools.
        if (window) {
            DestroyWindow(window);
        }
        if (surface) {
            DeleteFrameSurface(surface);
        }
        DestroySurfacePool();
        DestroyPaintTargetPool();
    }

    void OpenWindow(int32_t width, int32_t height)
    {
        window = CreateTestWindow(width, height);
        ASSERT_NE(window, nullptr) << "needs a display";
        FillWindow(window, BACKGROUND);
    }

    static uint32_t Untouched(int32_t, int32_t) { return BACKGROUND; }
};

TEST_F(PresentFrameTest, CopiesWhatFitsToTheTopLeftAndLeavesTheRest)
{
    struct Case { int32_t width; int32_t height; };
    // Larger than the 32 x 16 surface, smaller, and equal. At 64 x 48, pixel (40, 5) must stay
    // background; at 20 x 10 every client pixel comes from the pattern.
    const Case cases[] = {{64, 48}, {20, 10}, {32, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "client " << c.width << "x" << c.height);
        OpenWindow(c.width, c.height);
        {
            PlatformStandIns platform;
            PresentFrame(listener, window, surface);
            platform.Restore();
            EXPECT_EQ(platform.calls.calls[CALL_GET_DC], 1);
            EXPECT_EQ(platform.calls.calls[CALL_CREATE_COMPATIBLE_DC], 1);
            EXPECT_TRUE(NothingHeld(platform.ledger));
            // The memory context goes back before the window's context it was made for.
            EXPECT_TRUE(ReleasedInReverseOrder(platform.ledger));
        }
        EXPECT_EQ(listener.currentSurface, surface);
        EXPECT_EQ(paintTargetPool->used, 0u);
        // The target is already back in the pool, but its slot still holds what the call stored.
        // The area is the client size, not the surface's: 64 x 48 in the first case.
        const PaintTarget& used = paintTargetPool->slots[0];
        EXPECT_EQ(used.window, window);
        EXPECT_EQ(used.area.left, 0);
        EXPECT_EQ(used.area.top, 0);
        EXPECT_EQ(used.area.right, c.width);
        EXPECT_EQ(used.area.bottom, c.height);
        EXPECT_TRUE(ShowsEverywhere(CaptureWindow(window), [](int32_t x, int32_t y) {
            return x < 32 && y < 16 ? PatternColor(x, y) : BACKGROUND;
        }));
        DestroyWindow(window);
        // Cleared so that TearDown does not destroy the same window twice.
        window = nullptr;
    }
}

TEST_F(PresentFrameTest, WithEveryPaintTargetInUseOnlyRecordsTheSurface)
{
    OpenWindow(64, 48);
    PaintTarget* taken[PAINT_TARGET_POOL_CAPACITY];
    // A reference to each pointer, so the loop fills the array that the release loop below reads.
    for (PaintTarget*& target : taken) {
        target = AcquirePaintTarget();
    }
    {
        PlatformStandIns platform;
        PresentFrame(listener, window, surface);
        platform.Restore();
        EXPECT_EQ(platform.calls.calls[CALL_GET_DC], 0);
        EXPECT_TRUE(NothingHeld(platform.ledger));
    }
    for (PaintTarget* target : taken) {
        ReleasePaintTarget(target);
    }
    EXPECT_EQ(listener.currentSurface, surface);
    EXPECT_TRUE(ShowsEverywhere(CaptureWindow(window), Untouched));
}

TEST_F(PresentFrameTest, PlatformFailureShowsNothingAndGivesEverythingBack)
{
    OpenWindow(64, 48);
    for (PlatformCall refused : {CALL_GET_CLIENT_RECT, CALL_GET_DC, CALL_CREATE_COMPATIBLE_DC}) {
        SCOPED_TRACE(PLATFORM_CALL_NAMES[refused]);
        // The previous pass left the surface here; without the reset, the check below would pass
        // even if this call recorded nothing.
        listener.currentSurface = nullptr;
        {
            PlatformStandIns platform;
            // Index 0 refuses the first such call; the failure count of 1 below proves the refusal
            // was reached.
            platform.calls.plans.push_back({refused, 0});
            PresentFrame(listener, window, surface);
            platform.Restore();
            EXPECT_EQ(platform.calls.failures, 1);
            EXPECT_TRUE(NothingHeld(platform.ledger));
        }
        EXPECT_EQ(listener.currentSurface, surface);
        EXPECT_EQ(paintTargetPool->used, 0u);
        EXPECT_TRUE(ShowsEverywhere(CaptureWindow(window), Untouched));
    }
}

} // namespace
