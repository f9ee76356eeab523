// The main window's listener: what each event reports, the minimised and size-move rules,
// the ignored events, and what OnPaint shows.
#include "app/main_window_listener.h"

#include "app/present_frame.h"
#include "present/surface_pools.h"
#include "tests/support/recording_control.h"
#include "tests/support/test_window.h"

#include <gtest/gtest.h>

namespace {

// Tests the main window's listener by raising its events directly and comparing what a recording
// control collected with an expected list, order included. Most tests need no real window, because
// the rules depend on the listener's own flags and its remembered frame. Take returns the reports
// gathered so far and starts afresh, so a comparison covers only the events since the previous
// Take. The paint tests at the end use a real window and compare the pixels it shows after
// OnPaint.
typedef std::vector<ControlReport> Reports;

const ControlReport ACTIVATED = {CALL_ACTIVATED, 0, 0};
const ControlReport DEACTIVATED = {CALL_DEACTIVATED, 0, 0};
const ControlReport MINIMIZED = {CALL_MINIMIZED, 0, 0};
const ControlReport REQUEST_CLOSE = {CALL_REQUEST_CLOSE, 0, 0};
const ControlReport WINDOW_DESTROYED = {CALL_WINDOW_DESTROYED, 0, 0};

// The 64-bit parameters keep the sign of a size: a width of -3 must arrive as -3, not as
// 4294967293.
ControlReport Resized(int64_t width, int64_t height)
{
    return {CALL_RESIZED, width, height};
}

// A frame the listener can remember; it is never drawn in these tests.
FrameSurface someSurface = {};

class ListenerTest : public ::testing::Test {
protected:
    // Declared ahead of the listener, so it is built first and destroyed last: the listener keeps
    // a pointer to it.
    RecordingControl control;
    MainWindowListener listener{&control};
};

TEST_F(ListenerTest, StartsEmptyWithItsFieldsInOrder)
{
    EXPECT_EQ(listener.currentSurface, nullptr);
    EXPECT_EQ(listener.control, &control);
    EXPECT_FALSE(listener.inSizeMove);
    EXPECT_FALSE(listener.active);
    EXPECT_FALSE(listener.minimized);
    EXPECT_EQ(listener.camera.position.x, 0);
    EXPECT_EQ(listener.camera.position.y, 0);
    EXPECT_EQ(listener.camera.position.z, 0);
    const void* fields[] = {&listener.currentSurface, &listener.control, &listener.inSizeMove, &listener.active,
        &listener.minimized, &listener.camera};
    // Each address must lie above the one before it, so reordering these members fails here even
    // when their initial values are right.
    for (size_t i = 1; i < sizeof fields / sizeof fields[0]; ++i) {
        EXPECT_LT(fields[i - 1], fields[i]) << "field " << i;
    }
}

TEST_F(ListenerTest, EachEventReportsWhatItMeans)
{
    // A lambda without captures converts to a plain function pointer, so each row can carry its
    // own call.
    struct Case { const char* event; void (*raise)(MainWindowListener&); Reports reports; };
    const Case cases[] = {
        {"OnClose", [](MainWindowListener& l) { l.OnClose(NO_WINDOW); }, {REQUEST_CLOSE}},
        {"OnDestroy", [](MainWindowListener& l) { l.OnDestroy(NO_WINDOW); }, {WINDOW_DESTROYED}},
        {"OnActivated", [](MainWindowListener& l) { l.OnActivated(NO_WINDOW, NO_WINDOW); }, {ACTIVATED}},
        {"OnDeactivated", [](MainWindowListener& l) { l.OnDeactivated(NO_WINDOW, NO_WINDOW); }, {DEACTIVATED}},
        {"OnMinimized", [](MainWindowListener& l) { l.OnMinimized(NO_WINDOW); }, {MINIMIZED}},
        {"OnResized", [](MainWindowListener& l) { l.OnResized(NO_WINDOW, {1920, 1080}); }, {Resized(1920, 1080)}},
        // Sizes are sign-extended, not read as unsigned 32-bit values.
        {"OnMaximized", [](MainWindowListener& l) { l.OnMaximized(NO_WINDOW, {-3, 70000}); }, {Resized(-3, 70000)}},
        {"OnResized negative", [](MainWindowListener& l) { l.OnResized(NO_WINDOW, {-1, -2}); }, {Resized(-1, -2)}},
        {"OnEnterSizeMove", [](MainWindowListener& l) { l.OnEnterSizeMove(NO_WINDOW); }, {}},
        {"Escape down", [](MainWindowListener& l) { l.OnKeyDown(NO_WINDOW, KEY_ESCAPE); }, {REQUEST_CLOSE}},
        {"Escape up", [](MainWindowListener& l) { l.OnKeyUp(NO_WINDOW, KEY_ESCAPE); }, {}},
        {"no key", [](MainWindowListener& l) { l.OnKeyDown(NO_WINDOW, KEY_NONE); }, {}},
        {"A", [](MainWindowListener& l) { l.OnKeyDown(NO_WINDOW, 0x70004); }, {}},
        {"Enter", [](MainWindowListener& l) { l.OnKeyDown(NO_WINDOW, 0x70028); }, {}},
        {"Escape's usage on the button page", [](MainWindowListener& l) { l.OnKeyDown(NO_WINDOW, 0x90029); }, {}},
        {"left button", [](MainWindowListener& l) { l.OnKeyDown(NO_WINDOW, KEY_MOUSE_LEFT); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // Each row gets a new control and listener. Otherwise the flag left by OnMinimized or
        // OnEnterSizeMove would hold back reports that later rows expect.
        RecordingControl fresh;
        MainWindowListener subject{&fresh};
        c.raise(subject);
        EXPECT_EQ(fresh.reports, c.reports);
    }
}

// The listener does not remember that the key is down, so a held Escape produces one request per
// repeat and the control has to accept repeated requests.
TEST_F(ListenerTest, EscapeAsksToCloseOnEveryRepeat)
{
    for (int i = 0; i < 3; ++i) {
        listener.OnKeyDown(NO_WINDOW, KEY_ESCAPE);
    }
    EXPECT_EQ(control.Take(), (Reports{REQUEST_CLOSE, REQUEST_CLOSE, REQUEST_CLOSE}));
}

TEST_F(ListenerTest, WhileMinimisedActivationIsHeldBackUntilTheRestore)
{
    listener.OnActivated(NO_WINDOW, NO_WINDOW);
    listener.OnMinimized(NO_WINDOW);
    EXPECT_EQ(control.Take(), (Reports{ACTIVATED, MINIMIZED}));

    // While minimized is set these two events only update the active flag. The last one wins, so
    // active ends up true with nothing reported.
    listener.OnDeactivated(NO_WINDOW, NO_WINDOW);
    listener.OnActivated(NO_WINDOW, NO_WINDOW);
    EXPECT_EQ(control.Take(), Reports{});
    EXPECT_TRUE(listener.active);

    // This is the restore: it clears minimized and reports the held activation first, then the new
    // size.
    listener.OnResized(NO_WINDOW, {800, 600});
    EXPECT_EQ(control.Take(), (Reports{ACTIVATED, Resized(800, 600)}));
    EXPECT_FALSE(listener.minimized);

    // With minimized cleared, a deactivation is reported at once again.
    listener.OnDeactivated(NO_WINDOW, NO_WINDOW);
    EXPECT_EQ(control.Take(), Reports{DEACTIVATED});
}

// The restore reports whatever the active flag says at that moment. The window was active when
// minimised but lost activation meanwhile, so DEACTIVATED comes out, ahead of the size.
TEST_F(ListenerTest, RestoreOfAnInactiveWindowReportsDeactivation)
{
    listener.OnActivated(NO_WINDOW, NO_WINDOW);
    listener.OnMinimized(NO_WINDOW);
    listener.OnDeactivated(NO_WINDOW, NO_WINDOW);
    // Drops the ACTIVATED and MINIMIZED reports, leaving only those of the restore for the
    // comparison.
    control.Take();
    listener.OnResized(NO_WINDOW, {640, 480});
    EXPECT_EQ(control.Take(), (Reports{DEACTIVATED, Resized(640, 480)}));
}

// OnMaximized reports its size but does not count as a restore: minimized stays set, and only
// OnResized releases the activation.
TEST_F(ListenerTest, MaximiseFromMinimisedKeepsActivationHeldBack)
{
    listener.OnMinimized(NO_WINDOW);
    listener.OnMaximized(NO_WINDOW, {1920, 1080});
    EXPECT_TRUE(listener.minimized);
    listener.OnActivated(NO_WINDOW, NO_WINDOW);
    EXPECT_EQ(control.Take(), (Reports{MINIMIZED, Resized(1920, 1080)}));

    // The size equals the one already reported, yet the event still ends the minimised state and
    // reports both the activation and the size.
    listener.OnResized(NO_WINDOW, {1920, 1080});
    EXPECT_EQ(control.Take(), (Reports{ACTIVATED, Resized(1920, 1080)}));
}

// OnExitSizeMove forgets the frame even here, where it has no window to read a size from. The
// frame is only compared by address, so an empty one will do.
TEST_F(ListenerTest, SizeReportsForgetThePresentedFrame)
{
    struct Case { const char* event; void (*raise)(MainWindowListener&); };
    const Case cases[] = {
        {"OnResized", [](MainWindowListener& l) { l.OnResized(NO_WINDOW, {10, 10}); }},
        {"OnMaximized", [](MainWindowListener& l) { l.OnMaximized(NO_WINDOW, {10, 10}); }},
        {"OnExitSizeMove", [](MainWindowListener& l) { l.OnExitSizeMove(NO_WINDOW); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // Set again for each row, because the row before has cleared it.
        listener.currentSurface = &someSurface;
        c.raise(listener);
        EXPECT_EQ(listener.currentSurface, nullptr);
    }
}

TEST_F(ListenerTest, DuringSizeMoveOnlyTheRestoreIsReported)
{
    listener.currentSurface = &someSurface;
    // Minimising comes before the size move so that both flags are set when OnResized arrives.
    listener.OnMinimized(NO_WINDOW);
    listener.OnEnterSizeMove(NO_WINDOW);
    control.Take();

    // The restore is reported as DEACTIVATED because active was never set. The size itself is held
    // back, and the frame is kept as well, since only the end of the move forgets it.
    listener.OnResized(NO_WINDOW, {300, 200});
    EXPECT_EQ(control.Take(), Reports{DEACTIVATED});
    EXPECT_FALSE(listener.minimized);
    EXPECT_TRUE(listener.inSizeMove);
    EXPECT_EQ(listener.currentSurface, &someSurface);
}

TEST_F(ListenerTest, ExitSizeMoveReportsTheClientSizeItCanRead)
{
    HWND window = CreateTestWindow(120, 70);
    ASSERT_NE(window, nullptr) << "needs a display";
    // No OnResized is raised between these calls, so the 120 x 70 in the report must have been
    // read from the window on exit.
    listener.OnEnterSizeMove(window);
    listener.OnExitSizeMove(window);
    EXPECT_EQ(control.Take(), Reports{Resized(120, 70)});
    EXPECT_FALSE(listener.inSizeMove);
    DestroyWindow(window);

    // No client rectangle, no report; the move or resize still ends.
    listener.OnEnterSizeMove(NO_WINDOW);
    listener.OnExitSizeMove(NO_WINDOW);
    EXPECT_EQ(control.Take(), Reports{});
    EXPECT_FALSE(listener.inSizeMove);
}

TEST_F(ListenerTest, IgnoredEventsReportNothingAndLeaveEveryAnswer)
{
    listener.currentSurface = &someSurface;
    // Starts true so that a focus or frame event mistaken for a deactivation would show as a
    // cleared flag.
    listener.active = true;
    const Bounds preset = {1, 2, 3, 4};
    // The four preset values differ and none is zero, so an event that wrote to its answer would
    // be noticed even if it only cleared it.
    Bounds moving = preset, changing = preset, maximized = preset, insets = preset;
    HitZone zone = HIT_CLIENT;
    HCURSOR cursor = nullptr;
    PaintTarget frame = {};
    const Point point = {5, 6};

    listener.OnCreate(NO_WINDOW);
    listener.OnMoved(NO_WINDOW, point);
    listener.OnMovingOrSizing(NO_WINDOW, moving);
    listener.OnFrameActivated(NO_WINDOW);
    listener.OnFrameDeactivated(NO_WINDOW);
    listener.OnPositionChanging(NO_WINDOW, changing);
    listener.OnQueryMinMax(NO_WINDOW, maximized);
    listener.OnQueryFrameInsets(NO_WINDOW, insets);
    listener.OnHitTest(NO_WINDOW, point, zone);
    listener.OnPaintFrame(NO_WINDOW, frame);
    listener.OnCaptureLost(NO_WINDOW);
    listener.OnQueryCursor(NO_WINDOW, cursor);
    listener.OnMouseLeave(NO_WINDOW);
    listener.OnMouseHover(NO_WINDOW, point);
    listener.OnMouseMove(NO_WINDOW, point);
    listener.OnMouseWheel(NO_WINDOW, 0x10000, point);
    listener.OnMouseDown(NO_WINDOW, KEY_MOUSE_LEFT, point);
    listener.OnMouseUp(NO_WINDOW, KEY_MOUSE_LEFT, point);
    listener.OnFrameMouseLeave(NO_WINDOW);
    listener.OnFrameMouseHover(NO_WINDOW, point);
    listener.OnFrameMouseMove(NO_WINDOW, point);
    listener.OnFrameMouseWheel(NO_WINDOW, -0x10000, point);
    listener.OnReserved1(NO_WINDOW);
    listener.OnReserved2(NO_WINDOW);
    listener.OnFocusGained(NO_WINDOW, NO_WINDOW);
    listener.OnFocusLost(NO_WINDOW, NO_WINDOW);
    listener.OnKeyUp(NO_WINDOW, KEY_ESCAPE);
    listener.OnText(NO_WINDOW, "x");

    EXPECT_EQ(control.reports, Reports{});
    for (const Bounds* answer : {&moving, &changing, &maximized, &insets}) {
        EXPECT_EQ(memcmp(answer, &preset, sizeof preset), 0);
    }
    EXPECT_EQ(zone, HIT_CLIENT);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(listener.currentSurface, &someSurface);
    EXPECT_TRUE(listener.active);
    EXPECT_FALSE(listener.minimized);
    EXPECT_FALSE(listener.inSizeMove);
}

// OnPaint into a real window: a 64 x 48 client area, a 32 x 16 frame of the test pattern,
// and a paint area that neither starts at the origin nor covers the frame exactly.
class ListenerPaintTest : public ListenerTest {
protected:
    // Differs from the 0x303030 fill, so pixels that OnPaint left alone can be told from those it
    // filled.
    static constexpr uint32_t BACKGROUND = 0x0000FF;
    // Overlaps the frame only for x 8 to 31 and y 4 to 15. A copy limited to this area, or a fill
    // of the part beyond the frame, would therefore fail the comparison with Framed.
    static constexpr RECT AREA = {8, 4, 40, 30};

    HWND window = nullptr;
    FrameSurface* surface = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(CreatePaintTargetPool());
        ASSERT_TRUE(CreateSurfacePool());
        window = CreateTestWindow(64, 48);
        ASSERT_NE(window, nullptr) << "needs a display";
        const ImageDesc desc = {32, 16, 128, nullptr, PIXEL_FORMAT_32BPP};
        ASSERT_EQ(CreateFrameSurface(desc, &surface), RESULT_OK);
        FillPattern(surface);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an ASSERT stopped SetUp half way, so the surface and
        // the window may still be null. Both go before the pools.
        if (surface) {
            DeleteFrameSurface(surface);
        }
        if (window) {
            DestroyWindow(window);
        }
        DestroySurfacePool();
        DestroyPaintTargetPool();
    }

    // Paints the window's background, then lets the listener paint AREA as the window
    // procedure would; the brush selected in the context must survive.
    WindowPixels Paint()
    {
        // Repainted before each OnPaint, so that pixels left by an earlier paint cannot pass for
        // this one's.
        FillWindow(window, BACKGROUND);
        PaintTarget target = {window, GetDC(window), nullptr, AREA};
        // Filled in after the initialiser because it is created from the window's context, which
        // makes the two compatible for copying.
        target.memoryContext = CreateCompatibleDC(target.deviceContext);
        HGDIOBJ brush = GetCurrentObject(target.deviceContext, OBJ_BRUSH);
        listener.OnPaint(window, target);
        EXPECT_EQ(GetCurrentObject(target.deviceContext, OBJ_BRUSH), brush);
        DeleteDC(target.memoryContext);
        ReleaseDC(window, target.deviceContext);
        return CaptureWindow(window);
    }

    static uint32_t Filled(int32_t x, int32_t y)
    {
        // The right and bottom edges are exclusive, as usual for a RECT: x 39 is filled, x 40 is
        // not.
        bool inArea = x >= AREA.left && x < AREA.right && y >= AREA.top && y < AREA.bottom;
        return inArea ? 0x303030 : BACKGROUND;
    }
    // The frame lands at the top-left corner whatever the area; beyond it nothing is drawn.
    static uint32_t Framed(int32_t x, int32_t y)
    {
        // Pixel (10, 20) lies inside AREA but below the frame, so it must keep the background
        // colour.
        return x < 32 && y < 16 ? PatternColor(x, y) : BACKGROUND;
    }
};

TEST_F(ListenerPaintTest, FillsUntilAFrameIsPresentedThenCopiesIt)
{
    // Nothing has been presented yet, so the listener has no frame to copy and fills AREA instead.
    EXPECT_TRUE(ShowsEverywhere(Paint(), Filled));
    PresentFrame(listener, window, surface);
    EXPECT_TRUE(ShowsEverywhere(Paint(), Framed));
    EXPECT_TRUE(ShowsEverywhere(Paint(), Framed)); // and again on every paint
}

TEST_F(ListenerPaintTest, FillsAgainAfterEverySizeChangeAndDuringSizeMove)
{
    struct Case { const char* event; void (*raise)(MainWindowListener&, HWND); };
    const Case cases[] = {
        {"OnMaximized", [](MainWindowListener& l, HWND w) { l.OnMaximized(w, {64, 48}); }},
        {"restored OnResized", [](MainWindowListener& l, HWND w) { l.OnResized(w, {64, 48}); }},
        {"OnEnterSizeMove", [](MainWindowListener& l, HWND w) { l.OnEnterSizeMove(w); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // Gives each row a frame to lose. Without it the fill would appear whatever the event did.
        PresentFrame(listener, window, surface);
        c.raise(listener, window);
        // In the OnEnterSizeMove row the frame is still remembered, and it is the size-move flag
        // that makes OnPaint fill.
        EXPECT_TRUE(ShowsEverywhere(Paint(), Filled));
        // Ends the size move of the last row. In every row it also forgets the frame, so the fill
        // must remain until the next presentation.
        listener.OnExitSizeMove(window);
        EXPECT_TRUE(ShowsEverywhere(Paint(), Filled));
        // Presenting again is enough to bring the frame back, which shows that no flag from the
        // event still blocks the copy.
        PresentFrame(listener, window, surface);
        EXPECT_TRUE(ShowsEverywhere(Paint(), Framed));
    }
}

} // namespace
