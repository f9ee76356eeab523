// The window procedure: each message, sent to real windows in both frame modes, and its call.
#include "tests/platform/window_test_support.h"

#include "platform/window_procedure.h"
#include "tests/support/import_slot.h"
#include "tests/support/platform_stand_ins.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

// What the default handling answers while DefaultHandling is in place: no real
// DefWindowProcW result looks like it.
constexpr LRESULT DEFAULT_RESULT = 0x5EED;

// One forwarded message as plain values. For messages such as WM_SETTEXT, lParam is a pointer that
// the sender may have let go by the time a test looks, so the tests compare these values and do
// not follow them.
struct DefaultCall {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Stands in for DefWindowProcW and records what reaches it.
struct DefaultHandling {
    // Shared by the whole program, because the replacement for DefWindowProcW is a plain function
    // with no object to record into. The list therefore outlives the DefaultHandling that filled
    // it, and the next one empties it.
    static inline std::vector<DefaultCall> calls;

    // The signature and the WINAPI convention have to match DefWindowProcW, since callers reach
    // this function through the same import. It never calls the real function, so while it stands
    // in, a forwarded message has no default effect: WM_SETTEXT, for instance, leaves the title as
    // it was.
    static LRESULT WINAPI Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        calls.push_back({window, message, wParam, lParam});
        return DEFAULT_RESULT;
    }

    ImportSlot slot{&__imp_DefWindowProcW, &DefaultHandling::Record};

    // Members are initialised before this body runs, so the slot already exists when the list is
    // emptied. Each new object thus starts counting from zero, which tests use by declaring one
    // inside a loop.
    DefaultHandling() { calls.clear(); }
};

// The platform's stand-ins with every call of `call` from now on refused.
struct Refusal {
    PlatformStandIns platform;
    // The refusal is the only plan in the list, so a test can still adjust it as plans[0] before
    // sending a message, for example to choose the error code.
    explicit Refusal(PlatformCall call) { platform.calls.plans.push_back({call, 0, 0, 0, EVERY_LATER_CALL}); }
};

// Two windows of the engine class at (120, 80), 320 x 240: a borderless popup (self-framed),
// shown without activation, and an overlapped window with a caption (system-framed), left
// hidden: under Wine without a window manager, destroying a shown captioned window takes
// about two seconds, so only the paint test shows it.
class WindowProcedureTest : public WindowSystemTest {
protected:
    // A window together with the listener bound to it and a name for failure traces. It owns
    // neither of them, so copies refer to the same window and the same recorded calls.
    struct Framed {
        const char* name;
        HWND window;
        RecordingListener* listener;
    };

    // The creation order matters twice: the first NewListener call has to supply listeners[0], and
    // the later test of WM_NCCREATE expects the self-framed window to carry 1 in its user data and
    // the system-framed one 2.
    void SetUp() override
    {
        // Runs first because NewListener and CreateBound below belong to the base fixture.
        WindowSystemTest::SetUp();
        self = {"self-framed", CreateBound(&NewListener(), WS_POPUP), &listeners[0]};
        system = {"system-framed", CreateBound(&NewListener(), WS_OVERLAPPEDWINDOW), &listeners[1]};
        ShowWindow(self.window, SW_SHOWNA);
        // Creating and showing the windows already reaches the listeners. Emptying both lists lets
        // each test treat a recorded call as the result of its own messages.
        self.listener->calls.clear();
        system.listener->calls.clear();
    }

    // Returns copies, which is enough because a Framed refers to its listener by pointer: clearing
    // the calls through a copy clears them for the fixture too.
    std::vector<Framed> BothModes() const { return {self, system}; }

    Framed self;
    Framed system;
};

static bool SamePoint(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y;
}

// ---- The messages handled in both frame modes, and those left to the default handling ----

struct DispatchCase {
    const char* label;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // What SendMessageW has to return. DEFAULT_RESULT here goes together with the operation
    // "default".
    LRESULT result;
    const char* operation; // nullptr: no call; "default": DefWindowProcW, message unchanged
    // Compared for each row that names a listener operation. Plain 0 means that the operation
    // carries no key, which differs from KEY_NONE (0x70000): Page Up has no mapping, but its key
    // press is still reported, with KEY_NONE.
    KeyCode key;
    // Points come out of two signed 16-bit halves of lParam. The rows with negative coordinates
    // guard the sign: read as unsigned, the -5 of the move row would arrive as 65531.
    Point point;
    Size size;
};

// Some rows pin down what is ignored. In the repeated Escape, wParam 0x11B has the low byte 0x1B,
// which is VK_ESCAPE, so the bits above it must not change the key. The max-show and max-hide
// sizes answer 0 without a call, and the erase row answers 1, which tells the system that the
// background needs no further erasing.
static const DispatchCase DISPATCH_CASES[] = {
    {"create", WM_CREATE, 0, 0, 0, "OnCreate", 0, {}, {}},
    {"destroy", WM_DESTROY, 0, 0, 0, "OnDestroy", 0, {}, {}},
    {"move", WM_MOVE, 0, PackPoint(-5, 7), 0, "OnMoved", 0, {-5, 7}, {}},
    {"move to the 16-bit limits", WM_MOVE, 0, PackPoint(-32768, 32767), 0, "OnMoved", 0, {-32768, 32767}, {}},
    {"size restored", WM_SIZE, SIZE_RESTORED, PackPoint(640, 480), 0, "OnResized", 0, {}, {640, 480}},
    {"size minimised", WM_SIZE, SIZE_MINIMIZED, 0, 0, "OnMinimized", 0, {}, {}},
    {"size maximised", WM_SIZE, SIZE_MAXIMIZED, PackPoint(1920, 1080), 0, "OnMaximized", 0, {}, {1920, 1080}},
    {"size max-show", WM_SIZE, SIZE_MAXSHOW, PackPoint(1, 2), 0, nullptr, 0, {}, {}},
    {"size max-hide", WM_SIZE, SIZE_MAXHIDE, PackPoint(1, 2), 0, nullptr, 0, {}, {}},
    {"close", WM_CLOSE, 0, 0, 0, "OnClose", 0, {}, {}},
    {"erase background", WM_ERASEBKGND, 0, 0, 1, nullptr, 0, {}, {}},
    {"mouse activate", WM_MOUSEACTIVATE, 0, 0, MA_ACTIVATE, nullptr, 0, {}, {}},
    {"Escape down", WM_KEYDOWN, VK_ESCAPE, 0x00010001, 0, "OnKeyDown", KEY_ESCAPE, {}, {}},
    {"Escape repeat, high bits of wParam", WM_KEYDOWN, 0x11B, 0x40010001, 0, "OnKeyDown", KEY_ESCAPE, {}, {}},
    {"Page Up down", WM_KEYDOWN, VK_PRIOR, 0, 0, "OnKeyDown", KEY_NONE, {}, {}},
    {"A up", WM_KEYUP, 'A', static_cast<LPARAM>(0xC01E0001), 0, "OnKeyUp", 0x70004, {}, {}},
    {"mouse move", WM_MOUSEMOVE, MK_LBUTTON, PackPoint(-3, 400), 0, "OnMouseMove", 0, {-3, 400}, {}},
    {"left down", WM_LBUTTONDOWN, MK_LBUTTON, PackPoint(1, 2), 0, "OnMouseDown", KEY_MOUSE_LEFT, {1, 2}, {}},
    {"right down", WM_RBUTTONDOWN, MK_RBUTTON, PackPoint(3, 4), 0, "OnMouseDown", KEY_MOUSE_RIGHT, {3, 4}, {}},
    {"middle down", WM_MBUTTONDOWN, MK_MBUTTON, PackPoint(5, -6), 0, "OnMouseDown", KEY_MOUSE_MIDDLE, {5, -6}, {}},
    {"left up", WM_LBUTTONUP, 0, PackPoint(7, 8), 0, "OnMouseUp", KEY_MOUSE_LEFT, {7, 8}, {}},
    {"right up", WM_RBUTTONUP, 0, PackPoint(-9, 10), 0, "OnMouseUp", KEY_MOUSE_RIGHT, {-9, 10}, {}},
    {"middle up", WM_MBUTTONUP, 0, PackPoint(11, 12), 0, "OnMouseUp", KEY_MOUSE_MIDDLE, {11, 12}, {}},
    {"capture changed", WM_CAPTURECHANGED, 0, 0, 0, "OnCaptureLost", 0, {}, {}},
    {"enter size-move", WM_ENTERSIZEMOVE, 0, 0, 0, "OnEnterSizeMove", 0, {}, {}},
    {"exit size-move", WM_EXITSIZEMOVE, 0, 0, 0, "OnExitSizeMove", 0, {}, {}},
    {"mouse hover", WM_MOUSEHOVER, 0, PackPoint(13, 14), 0, "OnMouseHover", 0, {13, 14}, {}},
    {"mouse leave", WM_MOUSELEAVE, 0, 0, 0, "OnMouseLeave", 0, {}, {}},
    {"F10 (system key)", WM_SYSKEYDOWN, VK_F10, 0x00440001, DEFAULT_RESULT, "default", 0, {}, {}},
    {"Alt+A (system key)", WM_SYSKEYDOWN, 'A', 0x201E0001, DEFAULT_RESULT, "default", 0, {}, {}},
    {"system character", WM_SYSCHAR, 'a', 0x201E0001, DEFAULT_RESULT, "default", 0, {}, {}},
    {"double click", WM_LBUTTONDBLCLK, MK_LBUTTON, PackPoint(1, 1), DEFAULT_RESULT, "default", 0, {}, {}},
    {"X button", WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), PackPoint(1, 1), DEFAULT_RESULT, "default", 0, {}, {}},
    {"horizontal wheel", WM_MOUSEHWHEEL, MAKEWPARAM(0, 120), PackPoint(200, 200), DEFAULT_RESULT, "default", 0, {}, {}},
    {"frame button down", WM_NCLBUTTONDOWN, HTCAPTION, PackPoint(130, 90), DEFAULT_RESULT, "default", 0, {}, {}},
    {"frame button up", WM_NCRBUTTONUP, HTCAPTION, PackPoint(130, 90), DEFAULT_RESULT, "default", 0, {}, {}},
    {"set text", WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"text"), DEFAULT_RESULT, "default", 0, {}, {}},
    {"an application message", WM_APP + 7, 1, 2, DEFAULT_RESULT, "default", 0, {}, {}},
    {"the message after WM_USER", WM_USER + 1, 3, 4, DEFAULT_RESULT, "default", 0, {}, {}},
};

TEST_F(WindowProcedureTest, EachMessageReachesItsOperationInBothFrameModes)
{
    // Stays in place for both windows and all rows, so that forwarded messages are counted and
    // have no real effect, such as a menu opening on F10 or a drag starting on the caption.
    DefaultHandling handling;
    for (const Framed& framed : BothModes()) {
        for (const DispatchCase& row : DISPATCH_CASES) {
            SCOPED_TRACE(std::string(framed.name) + ": " + row.label);
            // Both recordings are emptied for each row. Otherwise the checks for exactly one call,
            // or for none, would also count the rows before.
            framed.listener->calls.clear();
            DefaultHandling::calls.clear();
            // The windows belong to this thread, so SendMessageW calls the window procedure
            // directly and the recordings are complete when it returns.
            EXPECT_EQ(SendMessageW(framed.window, row.message, row.wParam, row.lParam), row.result);

            // A std::string cannot be built from a null pointer, so a row without an operation
            // becomes the empty string, which is tested for below.
            std::string operation = row.operation ? row.operation : "";
            if (operation == "default") {
                EXPECT_TRUE(framed.listener->calls.empty());
                // An assertion and not an expectation, because the next line reads element 0. A
                // failure here ends the whole test, including the remaining rows.
                ASSERT_EQ(DefaultHandling::calls.size(), 1u);
                const DefaultCall& call = DefaultHandling::calls[0];
                EXPECT_EQ(call.window, framed.window);
                EXPECT_EQ(call.message, row.message);
                EXPECT_EQ(call.wParam, row.wParam);
                EXPECT_EQ(call.lParam, row.lParam);
                continue;
            }
            // A message that is handled must not reach the default handling as well, or the system
            // would act on it a second time.
            EXPECT_TRUE(DefaultHandling::calls.empty());
            if (operation.empty()) {
                EXPECT_TRUE(framed.listener->calls.empty());
                continue;
            }
            // Comparing the whole list checks both the name and that there was exactly one call,
            // which makes reading calls[0] valid.
            ASSERT_EQ(framed.listener->Operations(), std::vector<std::string>{operation});
            const ListenerCall& call = framed.listener->calls[0];
            EXPECT_EQ(call.window, framed.window);
            // Key, point and size are compared for each operation, even one that does not carry
            // them. The zeros in such rows check that the recorded call left those fields at zero.
            EXPECT_EQ(call.key, row.key);
            EXPECT_TRUE(SamePoint(call.point, row.point)) << call.point.x << ", " << call.point.y;
            EXPECT_EQ(call.size.width, row.size.width);
            EXPECT_EQ(call.size.height, row.size.height);
        }
    }
    // WM_CLOSE alone closes nothing.
    EXPECT_TRUE(IsWindow(self.window));
    // The table also sent WM_DESTROY, but as a bare message: the window goes away through
    // DestroyWindow, not through the notification.
    EXPECT_TRUE(IsWindow(system.window));
}

// ---- The non-client messages: the listener's for a self-framed window, else the default ----

struct FrameCase {
    const char* label;
    UINT message;
    // For WM_NCACTIVATE, exactly 1 counts as activation. The row with 2 expects
    // OnFrameDeactivated, so a test for "not zero" in the window procedure would fail it.
    WPARAM wParam;
    LPARAM lParam;
    // The answer for the self-framed window. The system-framed one has to give DEFAULT_RESULT for
    // the same message, whatever stands here.
    LRESULT result;
    const char* operation;
    // Mouse moves and hit tests are reported relative to the window's corner: screen (150, 100)
    // minus (120, 80) gives (30, 20), and (-10, 5) gives (-130, -75). The hover row is different:
    // it passes the screen position on unchanged, as (150, 100).
    Point point;
};

// Window at (120, 80); positions in lParam are screen coordinates.
static const FrameCase FRAME_CASES[] = {
    {"activate", WM_NCACTIVATE, 1, 0, 1, "OnFrameActivated", {}},
    {"deactivate", WM_NCACTIVATE, 0, 0, 1, "OnFrameDeactivated", {}},
    {"activate with another value", WM_NCACTIVATE, 2, 0, 1, "OnFrameDeactivated", {}},
    {"mouse move", WM_NCMOUSEMOVE, HTCAPTION, PackPoint(150, 100), 0, "OnFrameMouseMove", {30, 20}},
    {"mouse move left of the window", WM_NCMOUSEMOVE, HTLEFT, PackPoint(-10, 5), 0, "OnFrameMouseMove", {-130, -75}},
    {"mouse hover", WM_NCMOUSEHOVER, HTCAPTION, PackPoint(150, 100), 0, "OnFrameMouseHover", {150, 100}},
    {"mouse leave", WM_NCMOUSELEAVE, 0, 0, 0, "OnFrameMouseLeave", {}},
    {"hit test", WM_NCHITTEST, 0, PackPoint(150, 100), HTCLIENT, "OnHitTest", {30, 20}},
};

TEST_F(WindowProcedureTest, FrameMessagesReachASelfFramedListenerOnly)
{
    DefaultHandling handling;
    for (const FrameCase& row : FRAME_CASES) {
        SCOPED_TRACE(row.label);
        self.listener->calls.clear();
        system.listener->calls.clear();
        DefaultHandling::calls.clear();

        // The self-framed window goes first, and the default handling must still be empty
        // afterwards. The single default call counted further down can then have come only from
        // the system-framed window.
        EXPECT_EQ(SendMessageW(self.window, row.message, row.wParam, row.lParam), row.result);
        EXPECT_TRUE(DefaultHandling::calls.empty());
        ASSERT_EQ(self.listener->Operations(), std::vector<std::string>{row.operation});
        EXPECT_TRUE(SamePoint(self.listener->calls[0].point, row.point));

        EXPECT_EQ(SendMessageW(system.window, row.message, row.wParam, row.lParam), DEFAULT_RESULT);
        EXPECT_TRUE(system.listener->calls.empty());
        ASSERT_EQ(DefaultHandling::calls.size(), 1u);
        EXPECT_EQ(DefaultHandling::calls[0].message, row.message);
    }
    // Frame sizing and painting too go to the default handling of a system-framed window.
    RECT rect = {0, 0, 10, 10};
    // Starts the count again after the last row, so that the 2 expected below stands for just
    // these two messages.
    DefaultHandling::calls.clear();
    // With wParam FALSE, lParam points to a single RECT. Record does not touch it, so any
    // rectangle will do here.
    EXPECT_EQ(SendMessageW(system.window, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&rect)), DEFAULT_RESULT);
    EXPECT_EQ(SendMessageW(system.window, WM_NCPAINT, 1, 0), DEFAULT_RESULT);
    EXPECT_EQ(DefaultHandling::calls.size(), 2u);
    EXPECT_TRUE(system.listener->calls.empty());
}

TEST_F(WindowProcedureTest, FrameMouseMoveWithoutTheWindowRectangleMakesNoCall)
{
    // Without the window's rectangle a screen position cannot be made relative to its corner. The
    // move is then dropped with 0, while the hit test still has to give a usable code and falls
    // back to HTCLIENT.
    Refusal refuse(CALL_GET_WINDOW_RECT);
    EXPECT_EQ(SendMessageW(self.window, WM_NCMOUSEMOVE, HTCAPTION, PackPoint(150, 100)), 0);
    EXPECT_EQ(SendMessageW(self.window, WM_NCHITTEST, 0, PackPoint(150, 100)), HTCLIENT);
    EXPECT_TRUE(self.listener->calls.empty());
}

struct StyleCase {
    const char* label;
    DWORD style;
    DWORD extendedStyle;
    // Makes the self-framed window the parent, since a window with WS_CHILD cannot be created
    // without one.
    bool child;
    // The expected mode, which the test observes from outside by seeing who receives a hit test.
    bool selfFramed;
};

// The rows show two rules. A top-level window is self-framed when it is a popup, even with a
// caption and a sizing frame. A child is self-framed when it has no border, caption or client
// edge. WS_OVERLAPPED is 0, so the plain overlapped row stands for a top-level window with no
// style bits at all.
static const StyleCase STYLE_CASES[] = {
    {"popup", WS_POPUP, 0, false, true},
    {"popup with caption and sizing frame", WS_POPUP | WS_CAPTION | WS_THICKFRAME, 0, false, true},
    {"overlapped window", WS_OVERLAPPEDWINDOW, 0, false, false},
    {"plain overlapped", WS_OVERLAPPED, 0, false, false},
    {"borderless child", WS_CHILD, 0, true, true},
    {"child with a border", WS_CHILD | WS_BORDER, 0, true, false},
    {"child with a caption", WS_CHILD | WS_CAPTION, 0, true, false},
    {"child with a client edge", WS_CHILD, WS_EX_CLIENTEDGE, true, false},
};

TEST_F(WindowProcedureTest, FrameModeFollowsTheStyle)
{
    for (const StyleCase& row : STYLE_CASES) {
        SCOPED_TRACE(row.label);
        RecordingListener& listener = NewListener();
        // Each row gets a window and a listener of its own, so the mode chosen for one style
        // cannot carry over to the next.
        HWND window = CreateBound(&listener, row.style, row.extendedStyle, row.child ? self.window : NO_WINDOW);
        ASSERT_NE(window, NO_WINDOW);
        listener.calls.clear();
        // Placed after the window is created, because creation needs the real default handling.
        // Declaring it inside the loop also restarts its count for each row.
        DefaultHandling handling;
        // WM_NCHITTEST serves as the probe: a self-framed window asks its listener, the other kind
        // forwards it. The two counts below are therefore 1 and 0, or 0 and 1.
        SendMessageW(window, WM_NCHITTEST, 0, PackPoint(130, 90));
        EXPECT_EQ(listener.Count("OnHitTest"), row.selfFramed ? 1 : 0);
        EXPECT_EQ(DefaultHandling::calls.size(), row.selfFramed ? 0u : 1u);
    }
}

// ---- Activation and focus name the other window only when it is an engine window ----

TEST_F(WindowProcedureTest, ActivationAndFocusNameOnlyEngineWindows)
{
    // A window of a system class, which the engine did not create. Its handle is valid, yet the
    // listener has to be given NO_WINDOW in its place.
    HWND foreign = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, moduleInstance, nullptr);
    ASSERT_NE(foreign, NO_WINDOW);
    // This test does not destroy the window itself but leaves it in the fixture's list.
    windows.push_back(foreign);
    HWND own = system.window;

    // WM_ACTIVATE carries the other window in lParam and the focus messages carry it in wParam. In
    // WM_ACTIVATE the low word of wParam is the state and the high word tells whether the window
    // is minimised, so MAKEWPARAM(WA_INACTIVE, 1) is not zero as a whole but still means
    // deactivated.
    const struct {
        const char* label;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        const char* operation;
        HWND other;
    } cases[] = {
        {"activated, engine window", WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(own), "OnActivated", own},
        {"activated by a click", WM_ACTIVATE, WA_CLICKACTIVE, reinterpret_cast<LPARAM>(foreign), "OnActivated",
         NO_WINDOW},
        {"activated from nowhere", WM_ACTIVATE, WA_ACTIVE, 0, "OnActivated", NO_WINDOW},
        {"activated while minimised", WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0, "OnActivated", NO_WINDOW},
        {"deactivated", WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(own), "OnDeactivated", own},
        {"deactivated, high word set", WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), reinterpret_cast<LPARAM>(foreign),
         "OnDeactivated", NO_WINDOW},
        {"focus gained", WM_SETFOCUS, reinterpret_cast<WPARAM>(own), 0, "OnFocusGained", own},
        {"focus gained from another class", WM_SETFOCUS, reinterpret_cast<WPARAM>(foreign), 0, "OnFocusGained",
         NO_WINDOW},
        {"focus lost", WM_KILLFOCUS, reinterpret_cast<WPARAM>(own), 0, "OnFocusLost", own},
        {"focus lost to nowhere", WM_KILLFOCUS, 0, 0, "OnFocusLost", NO_WINDOW},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        self.listener->calls.clear();
        EXPECT_EQ(SendMessageW(self.window, row.message, row.wParam, row.lParam), 0);
        // The default handling is the real one in this test. Requiring exactly one operation also
        // rules out a further notification for the same message, such as a focus change on
        // activation.
        ASSERT_EQ(self.listener->Operations(), std::vector<std::string>{row.operation});
        EXPECT_EQ(self.listener->calls[0].other, row.other);
    }
}

// ---- Painting ----

TEST_F(WindowProcedureTest, PaintHandsTheListenerBothContextsAndTheArea)
{
    // A hidden window gets no paint message, so the system-framed window has to be visible here.
    ShowWindow(system.window, SW_SHOWNA);
    for (const Framed& framed : BothModes()) {
        SCOPED_TRACE(framed.name);
        // Without this step, the area invalidated below would be merged into one that already
        // covers the whole client area, and the reported area would not be (10, 20, 50, 60).
        UpdateWindow(framed.window); // the first painting, of the whole client area
        framed.listener->calls.clear();
        DWORD memoryType = 0;
        // The type has to be read during the call, because the memory context no longer exists
        // once the window procedure has returned.
        framed.listener->onPaint = [&](const PaintTarget& target) { memoryType = GetObjectType(target.memoryContext); };
        RECT invalid = {10, 20, 50, 60};
        InvalidateRect(framed.window, &invalid, FALSE);
        // Put in place after the first painting, so that the ledger holds only what the second one
        // takes and gives back.
        PlatformStandIns platform;
        // UpdateWindow sends WM_PAINT straight to the window procedure when there is something to
        // update, so no message loop is needed.
        UpdateWindow(framed.window);
        platform.Restore();
        EXPECT_TRUE(NothingHeld(platform.ledger));
        // The memory context goes back before the paint's context, and EndPaint comes last.
        EXPECT_TRUE(ReleasedInReverseOrder(platform.ledger));

        ASSERT_EQ(framed.listener->Count("OnPaint"), 1);
        // Takes the last recorded call as the painting. Count only proves that there was one
        // OnPaint, so this relies on nothing being reported after it.
        const PaintTarget& target = framed.listener->calls.back().target;
        EXPECT_EQ(target.window, framed.window);
        EXPECT_NE(target.deviceContext, nullptr);
        EXPECT_EQ(memoryType, static_cast<DWORD>(OBJ_MEMDC));
        EXPECT_EQ(target.area.left, 10);
        EXPECT_EQ(target.area.top, 20);
        EXPECT_EQ(target.area.right, 50);
        EXPECT_EQ(target.area.bottom, 60);
        EXPECT_EQ(GetObjectType(target.memoryContext), 0u) << "the memory context is deleted after the call";
        // Nothing may be left to update. If the painting did not validate its area, the system
        // would keep producing WM_PAINT for the window.
        EXPECT_FALSE(GetUpdateRect(framed.window, nullptr, FALSE));
    }
}

// A call that fails on the way to the contexts: no listener call, and whatever was taken
// before it is given back (EndPaint follows a BeginPaint that succeeded).
TEST_F(WindowProcedureTest, PaintWithoutContextsMakesNoCallAndReleasesWhatItTook)
{
    const struct {
        PlatformCall refused;
        // Tells how far the painting got. A refused memory context comes after a successful
        // BeginPaint, which needs its EndPaint; a refused BeginPaint leaves nothing to end.
        int endPaints;
    } cases[] = {
        {CALL_CREATE_COMPATIBLE_DC, 1},
        {CALL_BEGIN_PAINT, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(PLATFORM_CALL_NAMES[row.refused]);
        // Made anew for each row, so that the call counts and the ledger start empty.
        Refusal refuse(row.refused);
        // Sent directly, so the window procedure runs although nothing has been invalidated.
        EXPECT_EQ(SendMessageW(self.window, WM_PAINT, 0, 0), 0);
        refuse.platform.Restore();
        EXPECT_EQ(refuse.platform.calls.calls[CALL_END_PAINT], row.endPaints);
        EXPECT_TRUE(NothingHeld(refuse.platform.ledger));
    }
    EXPECT_TRUE(self.listener->calls.empty());
}

TEST_F(WindowProcedureTest, FramePaintCoversTheWholeWindowOrTheRegionBox)
{
    DWORD windowType = 0;
    DWORD memoryType = 0;
    // Both contexts are valid only during the call, so their types are noted here and compared
    // after the message has returned.
    self.listener->onPaint = [&](const PaintTarget& target) {
        windowType = GetObjectType(target.deviceContext);
        memoryType = GetObjectType(target.memoryContext);
    };
    HRGN region = CreateRectRgn(5, 6, 70, 80);
    const struct {
        const char* label;
        WPARAM wParam;
        // For the whole frame the area starts at (0, 0), with the window's size: 440 - 120 = 320
        // by 320 - 80 = 240. A region's box is passed on as it is, without subtracting the
        // window's corner.
        RECT area;
    } cases[] = {
        {"whole frame (1)", 1, {0, 0, 320, 240}},
        {"whole frame (0)", 0, {0, 0, 320, 240}},
        {"update region", reinterpret_cast<WPARAM>(region), {5, 6, 70, 80}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        self.listener->calls.clear();
        PlatformStandIns platform;
        EXPECT_EQ(SendMessageW(self.window, WM_NCPAINT, row.wParam, 0), 0);
        platform.Restore();
        ASSERT_EQ(self.listener->Operations(), std::vector<std::string>{"OnPaintFrame"});
        const PaintTarget& target = self.listener->calls[0].target;
        EXPECT_EQ(target.window, self.window);
        EXPECT_EQ(windowType, static_cast<DWORD>(OBJ_DC));
        EXPECT_EQ(memoryType, static_cast<DWORD>(OBJ_MEMDC));
        EXPECT_EQ(target.area.left, row.area.left);
        EXPECT_EQ(target.area.top, row.area.top);
        EXPECT_EQ(target.area.right, row.area.right);
        EXPECT_EQ(target.area.bottom, row.area.bottom);
        EXPECT_EQ(GetObjectType(target.memoryContext), 0u);
        // A context from GetWindowDC goes back through ReleaseDC and not DeleteDC, and exactly
        // once.
        EXPECT_EQ(platform.calls.calls[CALL_RELEASE_DC], 1);
        EXPECT_TRUE(NothingHeld(platform.ledger));
        // The memory context goes back before the window's context it was made for.
        EXPECT_TRUE(ReleasedInReverseOrder(platform.ledger));
    }
    // The region belongs to the test. The window procedure may read it but must leave it alone.
    DeleteObject(region);
}

// A frame area that cannot be had, or a context that cannot be made: no listener call, and
// the window's context, once taken, is given back.
TEST_F(WindowProcedureTest, FramePaintFailuresMakeNoCall)
{
    const struct {
        const char* label;
        // When this is false, the value in refused is not used; it is there only to fill the row.
        bool refuses; // false: every call succeeds
        PlatformCall refused;
        WPARAM wParam;
        // Shows the order of the steps as well. A missing window rectangle expects no release,
        // because the area is found before the window's context is taken. Only the last row has
        // taken that context when its failure comes.
        int releases;
    } cases[] = {
        {"not a region: GetRgnBox fails", false, CALL_GET_WINDOW_RECT, 0x12345, 0},
        {"no window rectangle", true, CALL_GET_WINDOW_RECT, 1, 0},
        {"no window context", true, CALL_GET_WINDOW_DC, 1, 0},
        {"no memory context", true, CALL_CREATE_COMPATIBLE_DC, 1, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        PlatformStandIns platform;
        if (row.refuses) {
            platform.calls.plans.push_back({row.refused, 0, 0, 0, EVERY_LATER_CALL});
        }
        EXPECT_EQ(SendMessageW(self.window, WM_NCPAINT, row.wParam, 0), 0);
        platform.Restore();
        EXPECT_EQ(platform.calls.calls[CALL_RELEASE_DC], row.releases);
        EXPECT_TRUE(NothingHeld(platform.ledger));
    }
    EXPECT_TRUE(self.listener->calls.empty());
}

// ---- Cursor ----

TEST_F(WindowProcedureTest, CursorIsTheListenersOverTheClientAreaOnly)
{
    HCURSOR cross = LoadCursorA(nullptr, MAKEINTRESOURCEA(32515)); // IDC_CROSS
    ASSERT_NE(cross, nullptr);
    // Serves only as "another window" in the wParam of WM_SETCURSOR, and therefore needs no
    // listener.
    HWND child = CreateBound(nullptr, WS_CHILD, 0, self.window);
    for (const Framed& framed : BothModes()) {
        SCOPED_TRACE(framed.name);
        // Restarted for each window and then left to add up over the four messages below: 0, 1, 1
        // and 2 forwarded calls.
        DefaultHandling handling;
        // The low word is the hit-test code and the high word is the mouse message that caused the
        // question.
        LPARAM overClient = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
        // Set before the first message, so an answer is available from the start. The first two
        // messages then show that the listener is not asked, rather than that it has nothing to
        // say.
        framed.listener->cursor = cross;

        // Another window holds the cursor: nothing to do.
        EXPECT_EQ(SendMessageW(framed.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(child), overClient), 0);
        EXPECT_TRUE(framed.listener->calls.empty());
        // Answering 0 without forwarding differs from the frame case below, where the default
        // handling has to choose the cursor.
        EXPECT_TRUE(DefaultHandling::calls.empty());

        // Over the frame: the system's cursor.
        EXPECT_EQ(SendMessageW(framed.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(framed.window),
                               MAKELPARAM(HTCAPTION, WM_MOUSEMOVE)),
                  DEFAULT_RESULT);
        EXPECT_TRUE(framed.listener->calls.empty());
        EXPECT_EQ(DefaultHandling::calls.size(), 1u);

        // Over the client area: the listener's answer, preset to none.
        SetCursor(nullptr);
        // The answer 1 stops further handling of the message, which would otherwise be free to
        // replace the cursor just set.
        EXPECT_EQ(SendMessageW(framed.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(framed.window), overClient), 1);
        ASSERT_EQ(framed.listener->Operations(), std::vector<std::string>{"OnQueryCursor"});
        // The call is recorded with the value offered to the listener, before its own answer is
        // filled in.
        EXPECT_EQ(framed.listener->calls[0].cursor, nullptr);
        // The cursor was cleared just before the message, so finding the cross here proves that
        // this message set it.
        EXPECT_EQ(GetCursor(), cross);
        EXPECT_EQ(DefaultHandling::calls.size(), 1u);

        // No answer leaves the choice to the system.
        framed.listener->cursor = nullptr;
        framed.listener->calls.clear();
        EXPECT_EQ(SendMessageW(framed.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(framed.window), overClient),
                  DEFAULT_RESULT);
        // The listener was asked and gave nothing, so the message was forwarded after the
        // question, not instead of it.
        EXPECT_EQ(framed.listener->Count("OnQueryCursor"), 1);
        EXPECT_EQ(DefaultHandling::calls.size(), 2u);
    }
}

// ---- Maximised placement and position changes ----

TEST_F(WindowProcedureTest, MaximisedPlacementIsTheSelfFramedListenersToChange)
{
    for (bool changes : {false, true}) {
        for (const Framed& framed : BothModes()) {
            SCOPED_TRACE(std::string(framed.name) + (changes ? ", listener changes it" : ", untouched"));
            framed.listener->calls.clear();
            // The listeners are shared by all the passes of both loops, so a change left by an
            // earlier pass has to be removed first.
            framed.listener->changeBounds = nullptr;
            if (changes) {
                framed.listener->changeBounds = [](Bounds& bounds) { bounds = Bounds{1, 2, 1280, 720}; };
            }
            // Filled with values that differ from one another, so that a mix-up between position,
            // size and tracking limits shows up in the checks below.
            MINMAXINFO info = {};
            info.ptMaxSize = {1936, 1096};
            info.ptMaxPosition = {-8, -8};
            info.ptMinTrackSize = {100, 50};
            info.ptMaxTrackSize = {3000, 2000};
            DefaultHandling handling;
            // Both modes answer 0 without forwarding. For the system-framed window this means that
            // the system's proposal simply stands.
            EXPECT_EQ(SendMessageW(framed.window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 0);
            EXPECT_TRUE(DefaultHandling::calls.empty());

            bool selfFramed = framed.window == self.window;
            ASSERT_EQ(framed.listener->Count("OnQueryMinMax"), selfFramed ? 1 : 0);
            if (selfFramed) {
                const Bounds& offered = framed.listener->calls[0].bounds;
                EXPECT_EQ(offered.x, -8);
                EXPECT_EQ(offered.y, -8);
                EXPECT_EQ(offered.width, 1936);
                EXPECT_EQ(offered.height, 1096);
            }
            // In the pass where the listener would change things, the system-framed window has a
            // change function installed too. Its values must stay as proposed, because that
            // listener is not asked.
            bool changed = selfFramed && changes;
            EXPECT_EQ(info.ptMaxPosition.x, changed ? 1 : -8);
            EXPECT_EQ(info.ptMaxPosition.y, changed ? 2 : -8);
            EXPECT_EQ(info.ptMaxSize.x, changed ? 1280 : 1936);
            EXPECT_EQ(info.ptMaxSize.y, changed ? 720 : 1096);
            // The tracking limits are not part of the offered bounds, so they have to survive in
            // all four combinations.
            EXPECT_EQ(info.ptMinTrackSize.x, 100);
            EXPECT_EQ(info.ptMinTrackSize.y, 50);
            EXPECT_EQ(info.ptMaxTrackSize.x, 3000);
            EXPECT_EQ(info.ptMaxTrackSize.y, 2000);
        }
    }
}

struct PositionCase {
    const char* label;
    UINT flags;
    // Empty when the listener leaves the bounds as they are.
    std::function<void(Bounds&)> change;
    bool called;
    Bounds offered;    // as the listener receives it
    // Only x, y, cx, cy and flags are compared. The two null handles in front just fill the
    // structure's first members.
    WINDOWPOS written; // x, y, cx, cy, flags afterwards
};

// Covers four outcomes: no question when the size is kept, an untouched proposal, a changed
// proposal, and a size-only proposal that the listener turns into a move.
TEST_F(WindowProcedureTest, PositionChangesReportOnlyNewSizes)
{
    // Proposals start from (999, 888, 300, 200); the window's corner is (120, 80).
    auto moveTo = [](Bounds& bounds) { bounds = Bounds{1, 2, 3, 4}; };
    auto widen = [](Bounds& bounds) { bounds.width = 500; };
    // Changes only y, from the window's own 80 to 90. The row that uses it still expects x to be
    // written as 120, since both coordinates count once the move is no longer suppressed.
    auto lower = [](Bounds& bounds) { bounds.y = 90; };
    // With SWP_NOMOVE the proposed 999 and 888 mean nothing, so the listener is offered the real
    // corner (120, 80). If it keeps that corner, x, y and the flag stay as they were and only a
    // new size is written, such as 500 for 300. If it changes the corner, the new position is
    // written and SWP_NOMOVE is cleared, because the move would otherwise be ignored. Other flags,
    // such as SWP_NOZORDER, are kept.
    const PositionCase cases[] = {
        {"size kept", SWP_NOSIZE, moveTo, false, {}, {nullptr, nullptr, 999, 888, 300, 200, SWP_NOSIZE}},
        {"Z order only", SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE, moveTo, false, {},
         {nullptr, nullptr, 999, 888, 300, 200, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE}},
        {"move and size, untouched", 0, nullptr, true, {999, 888, 300, 200}, {nullptr, nullptr, 999, 888, 300, 200, 0}},
        {"move and size, changed", SWP_NOZORDER, moveTo, true, {999, 888, 300, 200},
         {nullptr, nullptr, 1, 2, 3, 4, SWP_NOZORDER}},
        {"size only, untouched", SWP_NOMOVE, nullptr, true, {120, 80, 300, 200},
         {nullptr, nullptr, 999, 888, 300, 200, SWP_NOMOVE}},
        {"size only, wider", SWP_NOMOVE, widen, true, {120, 80, 300, 200},
         {nullptr, nullptr, 999, 888, 500, 200, SWP_NOMOVE}},
        {"size only, listener moves", SWP_NOMOVE | SWP_NOZORDER, lower, true, {120, 80, 300, 200},
         {nullptr, nullptr, 120, 90, 300, 200, SWP_NOZORDER}},
        {"size only, listener moves everything", SWP_NOMOVE, moveTo, true, {120, 80, 300, 200},
         {nullptr, nullptr, 1, 2, 3, 4, 0}},
    };
    for (const Framed& framed : BothModes()) {
        for (const PositionCase& row : cases) {
            SCOPED_TRACE(std::string(framed.name) + ": " + row.label);
            framed.listener->calls.clear();
            framed.listener->changeBounds = row.change;
            // Built afresh for each row because the window procedure writes into it. Only the
            // message is sent and no window is really moved, so the corner stays at (120, 80) for
            // all rows.
            WINDOWPOS position = {framed.window, nullptr, 999, 888, 300, 200, row.flags};
            DefaultHandling handling;
            EXPECT_EQ(SendMessageW(framed.window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position)), 0);
            EXPECT_TRUE(DefaultHandling::calls.empty());
            // Unlike the maximised placement, this question goes to the listener in both frame
            // modes. Whether it is asked depends on SWP_NOSIZE alone in these rows.
            ASSERT_EQ(framed.listener->Count("OnPositionChanging"), row.called ? 1 : 0);
            if (row.called) {
                const Bounds& offered = framed.listener->calls[0].bounds;
                EXPECT_EQ(offered.x, row.offered.x);
                EXPECT_EQ(offered.y, row.offered.y);
                EXPECT_EQ(offered.width, row.offered.width);
                EXPECT_EQ(offered.height, row.offered.height);
            }
            EXPECT_EQ(position.x, row.written.x);
            EXPECT_EQ(position.y, row.written.y);
            EXPECT_EQ(position.cx, row.written.cx);
            EXPECT_EQ(position.cy, row.written.cy);
            EXPECT_EQ(position.flags, row.written.flags);
        }
    }
}

TEST_F(WindowProcedureTest, MovingAndSizingOfferTheDraggedRectangle)
{
    for (UINT message : {WM_SIZING, WM_MOVING}) {
        for (bool changes : {false, true}) {
            SCOPED_TRACE(std::string(message == WM_SIZING ? "sizing" : "moving") + (changes ? ", changed" : ""));
            self.listener->calls.clear();
            // Removes the change installed by the previous pass, since the same listener serves
            // all four.
            self.listener->changeBounds = nullptr;
            if (changes) {
                self.listener->changeBounds = [](Bounds& bounds) { bounds = Bounds{5, 6, 50, 60}; };
            }
            RECT rect = {10, 20, 110, 220};
            // TRUE reports the message as handled, so that the rectangle in lParam is used. The
            // edge in wParam has a meaning for WM_SIZING only.
            EXPECT_EQ(SendMessageW(self.window, message, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&rect)), TRUE);
            ASSERT_EQ(self.listener->Operations(), std::vector<std::string>{"OnMovingOrSizing"});
            // The listener works with a corner and a size, while the message carries edges: {10,
            // 20, 110, 220} becomes (10, 20) with 100 by 200.
            const Bounds& offered = self.listener->calls[0].bounds;
            EXPECT_EQ(offered.x, 10);
            EXPECT_EQ(offered.y, 20);
            EXPECT_EQ(offered.width, 100);
            EXPECT_EQ(offered.height, 200);
            // The way back from size to edges: (5, 6) with 50 by 60 gives right 5 + 50 = 55 and
            // bottom 6 + 60 = 66.
            RECT expected = changes ? RECT{5, 6, 55, 66} : RECT{10, 20, 110, 220};
            EXPECT_EQ(rect.left, expected.left);
            EXPECT_EQ(rect.top, expected.top);
            EXPECT_EQ(rect.right, expected.right);
            EXPECT_EQ(rect.bottom, expected.bottom);
        }
    }
}

// ---- Frame insets and hit-testing ----

TEST_F(WindowProcedureTest, FrameInsetsRewriteTheFirstRectangleIntoTheClientArea)
{
    // Untouched: the client area is the whole window.
    RECT rect = {100, 50, 420, 290};
    // With FALSE, lParam points to one RECT, which holds the window's rectangle on entry and the
    // client area's on return.
    EXPECT_EQ(SendMessageW(self.window, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&rect)), 0);
    ASSERT_EQ(self.listener->Operations(), std::vector<std::string>{"OnQueryFrameInsets"});
    // The bounds are relative to the window and not to the screen: the origin is (0, 0) and the
    // size is 420 - 100 = 320 by 290 - 50 = 240.
    const Bounds& offered = self.listener->calls[0].bounds;
    EXPECT_EQ(offered.x, 0);
    EXPECT_EQ(offered.y, 0);
    EXPECT_EQ(offered.width, 320);
    EXPECT_EQ(offered.height, 240);
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 50);
    EXPECT_EQ(rect.right, 420);
    EXPECT_EQ(rect.bottom, 290);

    // A frame of 4 pixels with a 30-pixel caption, in the NCCALCSIZE_PARAMS form: only the
    // first rectangle changes.
    self.listener->changeBounds = [](Bounds& bounds) { bounds = Bounds{4, 30, bounds.width - 8, bounds.height - 34}; };
    WINDOWPOS position = {};
    NCCALCSIZE_PARAMS params = {{{100, 50, 420, 290}, {1, 2, 3, 4}, {5, 6, 7, 8}}, &position};
    // The listener turns 320 by 240 into (4, 30) with 312 by 206. Added to the window's corner,
    // this gives left 100 + 4 = 104, top 50 + 30 = 80, right 104 + 312 = 416 and bottom 80 + 206 =
    // 286. That leaves 4 pixels at the left, right and bottom.
    EXPECT_EQ(SendMessageW(self.window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params)), 0);
    EXPECT_EQ(params.rgrc[0].left, 104);
    EXPECT_EQ(params.rgrc[0].top, 80);
    EXPECT_EQ(params.rgrc[0].right, 416);
    EXPECT_EQ(params.rgrc[0].bottom, 286);
    // The other two rectangles describe the old window and its old client area. They have to pass
    // through unchanged, as does the pointer to the position.
    EXPECT_EQ(params.rgrc[1].left, 1);
    EXPECT_EQ(params.rgrc[1].bottom, 4);
    EXPECT_EQ(params.rgrc[2].left, 5);
    EXPECT_EQ(params.rgrc[2].bottom, 8);
    EXPECT_EQ(params.lppos, &position);
}

TEST_F(WindowProcedureTest, HitZonesGiveTheirHitTestCodes)
{
    const struct {
        // A plain integer, so that the rows can also hold values that belong to none of the zones
        // above. Those must end as HTCLIENT and must not be passed to the system as codes.
        int32_t zone;
        LRESULT result;
    } cases[] = {
        {HIT_TOP, HTTOP},
        {HIT_LEFT, HTLEFT},
        {HIT_RIGHT, HTRIGHT},
        {HIT_BOTTOM, HTBOTTOM},
        {HIT_TOP_LEFT, HTTOPLEFT},
        {HIT_TOP_RIGHT, HTTOPRIGHT},
        {HIT_BOTTOM_LEFT, HTBOTTOMLEFT},
        {HIT_BOTTOM_RIGHT, HTBOTTOMRIGHT},
        {HIT_CAPTION, HTCAPTION},
        {HIT_CLIENT, HTCLIENT},
        {-1, HTCLIENT},
        {10, HTCLIENT},
        {12, HTCLIENT}, // HTTOP's own value means nothing here
        {INT32_MIN, HTCLIENT},
        {INT32_MAX, HTCLIENT},
    };
    // Makes the listener give its zone as the answer. Without it the listener is still asked but
    // leaves the preset value alone.
    self.listener->answerZone = true;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.zone);
        self.listener->calls.clear();
        self.listener->zone = static_cast<HitZone>(row.zone);
        // Screen (121, 81) is one pixel inside the window's corner, hence the point (1, 1) checked
        // below. The position plays no part in the result, which follows the zone alone.
        EXPECT_EQ(SendMessageW(self.window, WM_NCHITTEST, 0, PackPoint(121, 81)), row.result);
        ASSERT_EQ(self.listener->Count("OnHitTest"), 1);
        EXPECT_EQ(self.listener->calls[0].zone, HIT_CLIENT) << "the answer starts as HIT_CLIENT";
        EXPECT_TRUE(SamePoint(self.listener->calls[0].point, Point{1, 1}));
    }
    // No answer at all: the whole window is client area.
    self.listener->answerZone = false;
    EXPECT_EQ(SendMessageW(self.window, WM_NCHITTEST, 0, PackPoint(200, 100)), HTCLIENT);
}

// ---- Wheel ----

struct WheelCase {
    const char* label;
    // The signed turn of the wheel, where 120 is one notch. The range is that of 16 bits, so
    // -32768 and 32767 are its ends.
    int32_t delta;
    Point screen;
    // Depends on whether the screen point lies in the client area. The right and bottom edges are
    // outside: x = 439 is still the client's, x = 440 belongs to the frame.
    const char* operation;
    // Notches in 16.16 fixed point, delta x 65536 / 120, cut toward zero. A delta of 1 gives
    // 546.13, so 546, and -1 gives -546, where rounding down would give -547. For -32768 the
    // product is exactly -2^31, which still fits in 32 bits.
    Fixed amount;
    // Relative to the window's corner, for example (439, 319) - (120, 80) = (319, 239). Points
    // left of the window or above it come out negative.
    Point point;
};

TEST_F(WindowProcedureTest, WheelAmountsAndWhereTheyGo)
{
    // The self-framed window's client area is the whole window: (120, 80) to (440, 320).
    const WheelCase cases[] = {
        {"one notch at the top-left corner", 120, {120, 80}, "OnMouseWheel", 0x10000, {0, 0}},
        {"two notches at the last pixel", 240, {439, 319}, "OnMouseWheel", 0x20000, {319, 239}},
        {"one notch back", -120, {200, 100}, "OnMouseWheel", -0x10000, {80, 20}},
        {"smallest step", 1, {200, 100}, "OnMouseWheel", 546, {80, 20}},
        {"smallest step back", -1, {200, 100}, "OnMouseWheel", -546, {80, 20}},
        {"largest turn back", -32768, {200, 100}, "OnMouseWheel", -17895697, {80, 20}},
        {"largest turn", 32767, {200, 100}, "OnMouseWheel", 17895150, {80, 20}},
        {"on the right edge", 120, {440, 150}, "OnFrameMouseWheel", 0x10000, {320, 70}},
        {"on the bottom edge", 120, {200, 320}, "OnFrameMouseWheel", 0x10000, {80, 240}},
        {"left of the window", 120, {119, 100}, "OnFrameMouseWheel", 0x10000, {-1, 20}},
        {"above the window", 120, {200, 79}, "OnFrameMouseWheel", 0x10000, {80, -1}},
    };
    for (const WheelCase& row : cases) {
        SCOPED_TRACE(row.label);
        self.listener->calls.clear();
        // The modifier keys in the low word must not leak into the amount. The cast keeps the bits
        // of a negative delta, so -120 is packed as 0xFF88 and has to be read back as signed.
        WPARAM wParam = MAKEWPARAM(MK_CONTROL | MK_SHIFT, static_cast<uint16_t>(row.delta));
        EXPECT_EQ(SendMessageW(self.window, WM_MOUSEWHEEL, wParam, PackPoint(row.screen.x, row.screen.y)), 0);
        ASSERT_EQ(self.listener->Operations(), std::vector<std::string>{row.operation});
        EXPECT_EQ(self.listener->calls[0].amount, row.amount);
        EXPECT_TRUE(SamePoint(self.listener->calls[0].point, row.point))
            << self.listener->calls[0].point.x << ", " << self.listener->calls[0].point.y;
    }
}

TEST_F(WindowProcedureTest, WheelOverASystemFrameGoesToTheFrame)
{
    POINT clientOrigin = {0, 0};
    ClientToScreen(system.window, &clientOrigin);
    // The second message below aims at the caption. If there were no frame at the top, (130, 85)
    // would not test what it is meant to.
    ASSERT_GT(clientOrigin.y, 80) << "the system-framed window has a caption";

    SendMessageW(system.window, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), PackPoint(clientOrigin.x, clientOrigin.y));
    // Five pixels below the window's top edge. The point is reported relative to the window's
    // corner, (130 - 120, 85 - 80) = (10, 5), whereas the client area's wheel call above counts
    // from the client origin and gives (0, 0).
    SendMessageW(system.window, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), PackPoint(130, 85));
    // Both calls are kept in one list, so their order shows which message led to which. The extra
    // parentheses keep the comma in the braces from splitting the macro's arguments.
    ASSERT_EQ(system.listener->Operations(), (std::vector<std::string>{"OnMouseWheel", "OnFrameMouseWheel"}));
    EXPECT_TRUE(SamePoint(system.listener->calls[0].point, Point{0, 0}));
    EXPECT_TRUE(SamePoint(system.listener->calls[1].point, Point{10, 5}));
}

// ---- Typed text ----

TEST_F(WindowProcedureTest, TypedCharactersArriveAsUtf8)
{
    const struct {
        const char* label;
        // One UTF-16 unit in the low 16 bits of wParam. Higher bits are dropped: 0x10041 is read
        // as 0x41, which is 'A'.
        WPARAM unit;
        // Each unit is converted by itself, so half of a surrogate pair becomes the replacement
        // character U+FFFD, EF BF BD in UTF-8. A NUL still leads to a call, with empty text.
        const char* text;
    } cases[] = {
        {"NUL", 0, ""},
        {"ASCII", 'A', "A"},
        {"high bits of wParam", 0x10041, "A"},
        {"two bytes", 0xE9, "\xC3\xA9"},
        {"three bytes", 0x20AC, "\xE2\x82\xAC"},
        {"last of the plane", 0xFFFF, "\xEF\xBF\xBF"},
        {"lone high surrogate", 0xD83D, "\xEF\xBF\xBD"},
        {"lone low surrogate", 0xDE00, "\xEF\xBF\xBD"},
    };
    for (const Framed& framed : BothModes()) {
        for (const auto& row : cases) {
            SCOPED_TRACE(std::string(framed.name) + ": " + row.label);
            framed.listener->calls.clear();
            EXPECT_EQ(SendMessageW(framed.window, WM_CHAR, row.unit, 1), 0);
            ASSERT_EQ(framed.listener->Operations(), std::vector<std::string>{"OnText"});
            EXPECT_EQ(framed.listener->calls[0].text, row.text);
        }
    }
}

TEST_F(WindowProcedureTest, TextThatCannotBeConvertedIsNotReported)
{
    Refusal refuse(CALL_WIDE_TO_MULTI_BYTE);
    // The refusal starts with error code 0; this gives the failing conversion a real one before
    // the message is sent.
    refuse.platform.calls.plans[0].error = ERROR_INVALID_PARAMETER;
    // The message counts as handled even though the text is lost, so the answer is 0 as for a
    // character that was delivered.
    EXPECT_EQ(SendMessageW(self.window, WM_CHAR, 'A', 1), 0);
    EXPECT_TRUE(self.listener->calls.empty());
}

// ---- First and last messages, and destruction ----

TEST_F(WindowProcedureTest, NcCreateAndNcDestroyResultsPerFrameMode)
{
    // Sent again to live windows: no creation is pending, so nothing is claimed.
    CREATESTRUCTW create = {};
    create.lpszName = L"renamed";
    // The answer has to be 1, because 0 to WM_NCCREATE would make the creation of a window fail.
    EXPECT_EQ(SendMessageW(self.window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)), 1);
    wchar_t title[32] = {};
    GetWindowTextW(self.window, title, 32);
    EXPECT_STREQ(title, L"renamed");
    // Still the value from the window's real creation: a repeated WM_NCCREATE must not bind the
    // window again.
    EXPECT_EQ(GetWindowLongPtrW(self.window, GWLP_USERDATA), 1);
    {
        // Starts only after the title check, because Record does not set a window's text.
        DefaultHandling handling;
        EXPECT_EQ(SendMessageW(system.window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)), DEFAULT_RESULT);
        EXPECT_EQ(GetWindowLongPtrW(system.window, GWLP_USERDATA), 2);
        // The two windows make up two of the three entries; one remains after both are gone. A
        // repeated WM_NCCREATE must not add another.
        EXPECT_EQ(ElementCount(*windowRegistry), 3u);

        EXPECT_EQ(SendMessageW(system.window, WM_NCDESTROY, 0, 0), DEFAULT_RESULT);
        // Zero marks the window as no longer bound. The window itself still exists at this point,
        // since only the message was sent.
        EXPECT_EQ(GetWindowLongPtrW(system.window, GWLP_USERDATA), 0);
        EXPECT_EQ(SendMessageW(self.window, WM_NCDESTROY, 0, 0), 0);
        EXPECT_EQ(GetWindowLongPtrW(self.window, GWLP_USERDATA), 0);
        // Both calls come from the system-framed window, one for each message. The self-framed
        // window answered its WM_NCDESTROY with 0 without forwarding it.
        EXPECT_EQ(DefaultHandling::calls.size(), 2u);
    }
    EXPECT_EQ(ElementCount(*windowRegistry), 1u);
    EXPECT_TRUE(self.listener->calls.empty());
    EXPECT_TRUE(system.listener->calls.empty());
}

TEST_F(WindowProcedureTest, AListenerMayDestroyItsWindowFromOnClose)
{
    for (const Framed& framed : BothModes()) {
        SCOPED_TRACE(framed.name);
        // Read again for each window, because the first pass leaves one entry fewer: 3 before the
        // first, 2 before the second.
        uint64_t entries = ElementCount(*windowRegistry);
        bool destroyedInside = false;
        // DestroyWindow sends its messages before it returns, so the window loses its registry
        // entry while its OnClose is still running. The window procedure must not depend on that
        // entry after the call.
        framed.listener->onClose = [&](HWND window) {
            DestroyWindow(window);
            // Noted inside the callback, to show that the destruction was complete there and was
            // not put off until OnClose had returned.
            destroyedInside = framed.listener->Count("OnDestroy") == 1 && ElementCount(*windowRegistry) == entries - 1;
        };
        EXPECT_EQ(SendMessageW(framed.window, WM_CLOSE, 0, 0), 0);
        EXPECT_TRUE(destroyedInside);
        EXPECT_FALSE(IsWindow(framed.window));
    }
    // Both windows have removed their own entries, and the one that belongs to neither is left.
    EXPECT_EQ(ElementCount(*windowRegistry), 1u);
}

TEST_F(WindowProcedureTest, WmUserDestroysTheWindow)
{
    for (const Framed& framed : BothModes()) {
        SCOPED_TRACE(framed.name);
        uint64_t entries = ElementCount(*windowRegistry);
        // Only WM_USER itself has this effect; the dispatch table sends WM_USER + 1 to the default
        // handling. The window is gone when SendMessageW returns, so the checks below need no
        // waiting.
        EXPECT_EQ(SendMessageW(framed.window, WM_USER, 0, 0), 0);
        EXPECT_FALSE(IsWindow(framed.window));
        // The listener hears of the destruction just once, as it does when DestroyWindow is called
        // from OnClose.
        EXPECT_EQ(framed.listener->Count("OnDestroy"), 1);
        EXPECT_EQ(ElementCount(*windowRegistry), entries - 1);
    }
}
