// Frame surfaces: bitmap descriptions, DIB-section creation and its failures, and drawing.
#include "present/frame_surface.h"

#include "core/allocator.h"
#include "present/surface_pools.h"
#include "tests/support/platform_stand_ins.h"
#include "tests/support/test_window.h"

#include <gtest/gtest.h>

namespace {

// Checks frame surfaces in three stages: turning an image description into a bitmap header,
// creating pooled surfaces backed by DIB sections, and copying part of a surface to a window. The
// header tests need no setup. FrameSurfaceTest creates the pools, deletes the surfaces left in its
// array and then expects an empty pool; DrawSurfaceTest adds a window, a filled surface and the
// device contexts on top of it. Failed creations must leave the output pointer and the pool's
// count untouched.
TEST(BuildBitmapInfo, AcceptsOnlyKnownFormatsWithThePaddedStride)
{
    // The format is a plain integer so that the table can hold values outside the known formats,
    // such as 0 and 3.
    struct Case { uint64_t width; uint64_t height; uint64_t stride; uint32_t format; ResultCode result; };
    // A row is width times bytes per pixel, rounded up to a multiple of 4: 1920 x 4 = 7680, and
    // one 24-bit pixel takes 3 bytes padded to 4. The stride must match exactly, larger or smaller
    // is refused, and an empty image is accepted.
    const Case cases[] = {
        {1920, 1080, 7680, PIXEL_FORMAT_32BPP, RESULT_OK},
        {1920, 1080, 7681, PIXEL_FORMAT_32BPP, RESULT_BAD_DATA},
        {1920, 1080, 7676, PIXEL_FORMAT_32BPP, RESULT_BAD_DATA},
        {1920, 1080, 7680, 0, RESULT_BAD_DATA},
        {1920, 1080, 7680, 3, RESULT_BAD_DATA},
        {1001, 7, 3004, PIXEL_FORMAT_24BPP, RESULT_OK},  // 3003 bytes padded to 3004
        {1001, 7, 3003, PIXEL_FORMAT_24BPP, RESULT_BAD_DATA},
        {1000, 7, 3000, PIXEL_FORMAT_24BPP, RESULT_OK},  // already a multiple of 4
        {1, 1, 4, PIXEL_FORMAT_24BPP, RESULT_OK},
        {3, 1, 12, PIXEL_FORMAT_32BPP, RESULT_OK},
        {0, 0, 0, PIXEL_FORMAT_32BPP, RESULT_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " stride " << c.stride << " format " << c.format);
        BITMAPINFO info;
        // Filled with a non-zero pattern so that a field the function forgets to write fails the
        // zero checks below.
        FillBytes(&info, 0xAB, sizeof info);
        ImageDesc desc = {c.width, c.height, c.stride, nullptr, static_cast<PixelFormat>(c.format)};
        EXPECT_EQ(BuildBitmapInfo(&info, desc), c.result);
        if (c.result != RESULT_OK) {
            continue;
        }
        const BITMAPINFOHEADER& header = info.bmiHeader;
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, static_cast<LONG>(c.width));
        // A negative height makes the bitmap top-down, with the first row in memory at the top:
        // 1080 becomes -1080.
        EXPECT_EQ(header.biHeight, -static_cast<LONG>(c.height));
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, c.format == PIXEL_FORMAT_32BPP ? 32 : 24);
        EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
        // Zero is allowed as the image size of an uncompressed bitmap.
        EXPECT_EQ(header.biSizeImage, 0u);
        EXPECT_EQ(header.biXPelsPerMeter, 0);
        EXPECT_EQ(header.biYPelsPerMeter, 0);
        EXPECT_EQ(header.biClrUsed, 0u);
        EXPECT_EQ(header.biClrImportant, 0u);
        const RGBQUAD zero = {};
        EXPECT_EQ(memcmp(&info.bmiColors[0], &zero, sizeof zero), 0);
    }
}

class FrameSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreatePaintTargetPool());
        ASSERT_TRUE(CreateSurfacePool());
    }
    void TearDown() override
    {
        for (uint64_t i = 0; i < SURFACE_POOL_CAPACITY; ++i) {
            if (surfaces[i]) {
                DeleteFrameSurface(surfaces[i]);
            }
        }
        // Read before the pool is destroyed. A count above zero means that a surface or a failed
        // creation kept its slot.
        EXPECT_EQ(surfacePool->used, 0u);
        DestroySurfacePool();
        DestroyPaintTargetPool();
    }

    // Tests store their surfaces here so that TearDown deletes them even after a fatal check. An
    // entry deleted by the test itself must be set back to null.
    FrameSurface* surfaces[SURFACE_POOL_CAPACITY] = {};
};

const ImageDesc OUTPUT_DESC = {1920, 1080, 7680, nullptr, PIXEL_FORMAT_32BPP};

TEST_F(FrameSurfaceTest, CreatesATopDownSectionOfTheDescription)
{
    ImageDesc desc = OUTPUT_DESC;
    // Creation must replace this address with that of the section's own memory, which the bmBits
    // check below confirms.
    desc.pixels = reinterpret_cast<uint8_t*>(0x1234); // ignored
    ASSERT_EQ(CreateFrameSurface(desc, &surfaces[0]), RESULT_OK);
    FrameSurface* surface = surfaces[0];
    EXPECT_EQ(surface, &surfacePool->slots[0]);
    ASSERT_NE(surface->bitmap, nullptr);
    EXPECT_EQ(surface->image.width, 1920u);
    EXPECT_EQ(surface->image.height, 1080u);
    EXPECT_EQ(surface->image.stride, 7680u);
    EXPECT_EQ(surface->image.format, PIXEL_FORMAT_32BPP);

    DIBSECTION section;
    // GetObjectW fills the whole DIBSECTION only for a bitmap made as a DIB section; for another
    // bitmap it returns the smaller size of BITMAP.
    ASSERT_EQ(GetObjectW(surface->bitmap, sizeof section, &section), static_cast<int>(sizeof section));
    EXPECT_EQ(section.dsBm.bmBits, surface->image.pixels);
    EXPECT_EQ(section.dsBm.bmWidth, 1920);
    EXPECT_EQ(section.dsBm.bmHeight, 1080);
    EXPECT_EQ(section.dsBm.bmWidthBytes, 7680);
    EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
    // Every byte of the bitmap's memory is the program's to write.
    FillBytes(surface->image.pixels, 0x7F, surface->image.stride * surface->image.height);
}

TEST_F(FrameSurfaceTest, UnusableDescriptionTakesNoSlot)
{
    ImageDesc desc = OUTPUT_DESC;
    // One byte more than 1920 x 4, so the description is refused.
    desc.stride = 7681;
    // A marker value, to tell an output left alone from one set to null.
    FrameSurface* untouched = reinterpret_cast<FrameSurface*>(0x5678);
    EXPECT_EQ(CreateFrameSurface(desc, &untouched), RESULT_BAD_DATA);
    EXPECT_EQ(untouched, reinterpret_cast<FrameSurface*>(0x5678));
    EXPECT_EQ(surfacePool->used, 0u);
}

TEST_F(FrameSurfaceTest, ThirtyThirdSurfaceFindsNoSlotUntilOneIsDeleted)
{
    const ImageDesc small = {4, 4, 16, nullptr, PIXEL_FORMAT_32BPP};
    for (uint64_t i = 0; i < SURFACE_POOL_CAPACITY; ++i) {
        ASSERT_EQ(CreateFrameSurface(small, &surfaces[i]), RESULT_OK);
    }
    FrameSurface* extra = nullptr;
    EXPECT_EQ(CreateFrameSurface(small, &extra), RESULT_EXHAUSTED);
    EXPECT_EQ(extra, nullptr);

    FrameSurface* released = surfaces[17];
    DeleteFrameSurface(released);
    // Cleared at once, so that TearDown does not delete the same surface twice if the next
    // creation fails.
    surfaces[17] = nullptr;
    ASSERT_EQ(CreateFrameSurface(small, &surfaces[17]), RESULT_OK);
    // The pool was full, so the slot just released is the one free place and the new surface gets
    // the same address.
    EXPECT_EQ(surfaces[17], released);
}

TEST_F(FrameSurfaceTest, PlatformFailureGivesBackTheSlotAndTheScreenContext)
{
    // The two refusals strike at different depths: the first leaves no screen context to release,
    // while the second comes when one may already be held.
    for (PlatformCall refused : {CALL_GET_DC, CALL_CREATE_DIB_SECTION}) {
        SCOPED_TRACE(PLATFORM_CALL_NAMES[refused]);
        FrameSurface* surface = nullptr;
        ResultCode result;
        {
            PlatformStandIns platform;
            platform.calls.plans.push_back({refused, 0});
            result = CreateFrameSurface(OUTPUT_DESC, &surface);
            // The real functions are put back before the checks; the counters and the ledger can
            // still be read afterwards.
            platform.Restore();
            // Proves that the planned refusal was actually met, so the failure result does not
            // come from elsewhere.
            EXPECT_EQ(platform.calls.failures, 1);
            EXPECT_TRUE(NothingHeld(platform.ledger));
        }
        EXPECT_EQ(result, RESULT_PLATFORM_FAILURE);
        EXPECT_EQ(surface, nullptr);
        EXPECT_EQ(surfacePool->used, 0u);
    }
}

// A shown test window with a surface of the test pattern, and a paint target on its DC.
class DrawSurfaceTest : public FrameSurfaceTest {
protected:
    HWND window = nullptr;
    PaintTarget target = {};

    void SetUp() override
    {
        // The pools have to exist before CreateFrameSurface is called below.
        FrameSurfaceTest::SetUp();
        window = CreateTestWindow(64, 48);
        ASSERT_NE(window, nullptr) << "needs a display";
        // The stride is 32 x 4 = 128.
        const ImageDesc desc = {32, 16, 128, nullptr, PIXEL_FORMAT_32BPP};
        ASSERT_EQ(CreateFrameSurface(desc, &surfaces[0]), RESULT_OK);
        FillPattern(surfaces[0]);
        // A colour value keeps red in its low byte, so the window starts out red and pixels the
        // copy leaves alone can be recognised.
        FillWindow(window, 0x0000FF);
        target.window = window;
        target.deviceContext = GetDC(window);
        target.memoryContext = CreateCompatibleDC(target.deviceContext);
        GetClientRect(window, &target.area);
    }
    // Undoes SetUp in reverse: contexts first, then the window, then surfaces and pools. The null
    // checks matter because TearDown also runs when SetUp stopped at a fatal check.
    void TearDown() override
    {
        if (target.memoryContext) {
            DeleteDC(target.memoryContext);
        }
        if (target.deviceContext) {
            ReleaseDC(window, target.deviceContext);
        }
        if (window) {
            DestroyWindow(window);
        }
        FrameSurfaceTest::TearDown();
    }
};

TEST_F(DrawSurfaceTest, CopiesTheSourceRectangleUnscaledAndOnlyThat)
{
    HGDIOBJ selectedBefore = GetCurrentObject(target.memoryContext, OBJ_BITMAP);
    const Bounds destination = {5, 3, 8, 4};
    const Point source = {10, 6};
    DrawSurface(target, destination, source, surfaces[0]);
    // The surface's bitmap must be selected out again; GDI does not delete a bitmap that is still
    // selected into a context.
    EXPECT_EQ(GetCurrentObject(target.memoryContext, OBJ_BITMAP), selectedBefore);

    EXPECT_TRUE(ShowsEverywhere(CaptureWindow(window), [](int32_t x, int32_t y) {
        // The right and bottom edges are exclusive: 5 + 8 = 13 and 3 + 4 = 7. Window pixel (5, 3)
        // shows pattern pixel (10, 6), and the last one, (12, 6), shows (17, 9).
        bool inside = x >= 5 && x < 13 && y >= 3 && y < 7;
        return inside ? PatternColor(x - 5 + 10, y - 3 + 6) : 0x0000FF;
    }));
}

} // namespace
