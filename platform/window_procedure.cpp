// The window procedure: registry upkeep, frame mode and the dispatch of messages to listeners.
#include "platform/window_procedure.h"

#include "core/heap_allocator.h"
#include "core/strings.h"
#include "core/text_conversion.h"
#include "math/fixed.h" // WrapAdd, WrapSub: rectangles come unchecked, so their sums wrap
#include "platform/window_registry.h"

// Positions and sizes travel as two signed 16-bit halves: x (or width) low, y high.
static Point PointFromLParam(LPARAM lParam)
{
    // The signed halves keep coordinates left of or above the primary monitor negative: an lParam
    // of 0xFFF60014 gives x = 20 and y = -10.
    return Point{static_cast<int16_t>(static_cast<uint16_t>(lParam)),
                 static_cast<int16_t>(static_cast<uint16_t>(lParam >> 16))};
}

// Self-framed windows have no system frame; their listener lays out and draws the frame.
static bool IsSelfFramed(HWND window)
{
    // The styles are read afresh on each call, so a window whose style changes is treated in its
    // new mode from its next message on.
    uint32_t style = static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE));
    uint32_t extendedStyle = static_cast<uint32_t>(GetWindowLongA(window, GWL_EXSTYLE));
    if (style & WS_POPUP) {
        return true;
    }
    // WS_CAPTION contains WS_BORDER, so a child with a caption counts as system-framed. A window
    // that is neither popup nor child does too, whatever its borders.
    return (style & WS_CHILD) && !(style & WS_BORDER) && !(extendedStyle & WS_EX_CLIENTEDGE);
}

// BeginPaint marks the update region as painted, so WM_PAINT does not come back for the same area
// even when the listener draws nothing.
static LRESULT PaintClient(WindowListener* listener, HWND window)
{
    PAINTSTRUCT paint;
    PaintTarget target = {};
    target.window = window;
    target.deviceContext = BeginPaint(window, &paint);
    if (!target.deviceContext) {
        return 0;
    }
    target.area = paint.rcPaint;
    // Without a memory context the listener is not called, but control still reaches EndPaint,
    // which has to match every successful BeginPaint.
    target.memoryContext = CreateCompatibleDC(target.deviceContext);
    if (target.memoryContext) {
        listener->OnPaint(window, target);
        DeleteDC(target.memoryContext);
    }
    EndPaint(window, &paint);
    return 0;
}

// wParam is 1 for the whole frame, else the update region; 0 is taken as the whole frame too.
static LRESULT PaintFrame(WindowListener* listener, HWND window, WPARAM wParam)
{
    PaintTarget target = {};
    target.window = window;
    if (wParam == 0 || wParam == 1) {
        RECT windowRect;
        if (!GetWindowRect(window, &windowRect)) {
            return 0;
        }
        // A window device context has its origin at the window's top-left corner, so the whole
        // frame starts at (0, 0): a window from (100, 50) to (500, 350) gives the area (0, 0, 400,
        // 300).
        target.area = RECT{0, 0, WrapSub(windowRect.right, windowRect.left),
                           WrapSub(windowRect.bottom, windowRect.top)};
    } else if (GetRgnBox(reinterpret_cast<HRGN>(wParam), &target.area) == ERROR) {
        return 0;
    }
    // Unlike the context from BeginPaint, this one covers the whole window, frame included. It
    // goes back through ReleaseDC on both paths below.
    target.deviceContext = GetWindowDC(window);
    if (!target.deviceContext) {
        return 0;
    }
    target.memoryContext = CreateCompatibleDC(target.deviceContext);
    if (target.memoryContext) {
        listener->OnPaintFrame(window, target);
        DeleteDC(target.memoryContext);
    }
    ReleaseDC(window, target.deviceContext);
    return 0;
}

// wParam is the window that contains the cursor: a child under it chooses for itself.
static LRESULT ChooseCursor(WindowListener* listener, HWND window, WPARAM wParam, LPARAM lParam)
{
    // A child's default handling offers this message to its parent first. The answer 0 lets the
    // child carry on, while 1 would end the processing here.
    if (reinterpret_cast<HWND>(wParam) != window) {
        return 0;
    }
    // The low half of lParam is the hit-test code. Outside the client area the default handling
    // picks the cursor, such as the sizing arrows over an edge.
    if (static_cast<uint16_t>(lParam) != HTCLIENT) {
        return DefWindowProcW(window, WM_SETCURSOR, wParam, lParam);
    }
    HCURSOR cursor = nullptr;
    listener->OnQueryCursor(window, cursor);
    if (!cursor) {
        return DefWindowProcW(window, WM_SETCURSOR, wParam, lParam);
    }
    SetCursor(cursor);
    // A nonzero answer stops further processing, so the cursor just set is not replaced by the
    // class cursor.
    return 1;
}

// Only the maximised placement is offered; the tracking sizes stay as the system set them.
static LRESULT QueryMinMax(WindowListener* listener, HWND window, bool selfFramed, MINMAXINFO* info)
{
    Bounds maximized = {info->ptMaxPosition.x, info->ptMaxPosition.y, info->ptMaxSize.x, info->ptMaxSize.y};
    if (selfFramed) {
        listener->OnQueryMinMax(window, maximized);
    }
    // For a system-framed window these are the values read above, so the system's proposal goes
    // back unchanged.
    info->ptMaxPosition = POINT{maximized.x, maximized.y};
    info->ptMaxSize = POINT{maximized.width, maximized.height};
    return 0;
}

// Only changes of size are reported. A change that keeps the position (SWP_NOMOVE) is
// offered at the current position and becomes a move only when the listener asks for one.
static LRESULT PositionChanging(WindowListener* listener, HWND window, WINDOWPOS* position)
{
    // Pure moves, shows and changes of stacking order carry this flag and pass through unaltered.
    if (position->flags & SWP_NOSIZE) {
        return 0;
    }
    Bounds proposed = {position->x, position->y, position->cx, position->cy};
    if (position->flags & SWP_NOMOVE) {
        RECT windowRect = {position->x, position->y, 0, 0}; // kept should GetWindowRect fail
        GetWindowRect(window, &windowRect);
        proposed.x = windowRect.left;
        proposed.y = windowRect.top;
        listener->OnPositionChanging(window, proposed);
        // With the window at (100, 50), an answer of x = 90 clears the flag and moves it to (90,
        // 50). An answer still at (100, 50) leaves the flag set, and the system goes on ignoring x
        // and y.
        if (proposed.x != windowRect.left || proposed.y != windowRect.top) {
            position->flags &= ~static_cast<UINT>(SWP_NOMOVE);
            position->x = proposed.x;
            position->y = proposed.y;
        }
    } else {
        listener->OnPositionChanging(window, proposed);
        position->x = proposed.x;
        position->y = proposed.y;
    }
    // SWP_NOSIZE is known to be clear here, so the system uses this size in both cases.
    position->cx = proposed.width;
    position->cy = proposed.height;
    return 0;
}

// The first rectangle at lParam is the proposed window rectangle in either form of the
// message; it is rewritten into the client rectangle. Untouched insets mean no frame.
static LRESULT CalculateFrameInsets(WindowListener* listener, HWND window, LPARAM lParam)
{
    RECT* rect = reinterpret_cast<RECT*>(lParam);
    Bounds client = {0, 0, WrapSub(rect->right, rect->left), WrapSub(rect->bottom, rect->top)};
    listener->OnQueryFrameInsets(window, client);
    // The left and top edges move first because right and bottom are measured from them. For a
    // window from (100, 50) to (500, 350), an answer of offset (8, 30) and size 384 x 262 gives a
    // client area from (108, 80) to (492, 342).
    rect->left = WrapAdd(rect->left, client.x);
    rect->top = WrapAdd(rect->top, client.y);
    rect->right = WrapAdd(rect->left, client.width);
    rect->bottom = WrapAdd(rect->top, client.height);
    return 0;
}

// The button-down messages of the frame are left to the default handling, which starts its own
// sizing or dragging from these codes. That is how a window without a system frame can still be
// resized and moved with the mouse.
static LRESULT HitTestResult(HitZone zone)
{
    switch (zone) {
    case HIT_TOP: return HTTOP;
    case HIT_LEFT: return HTLEFT;
    case HIT_RIGHT: return HTRIGHT;
    case HIT_BOTTOM: return HTBOTTOM;
    case HIT_TOP_LEFT: return HTTOPLEFT;
    case HIT_TOP_RIGHT: return HTTOPRIGHT;
    case HIT_BOTTOM_LEFT: return HTBOTTOMLEFT;
    case HIT_BOTTOM_RIGHT: return HTBOTTOMRIGHT;
    case HIT_CAPTION: return HTCAPTION;
    default: return HTCLIENT;
    }
}

static LRESULT HitTest(WindowListener* listener, HWND window, LPARAM lParam)
{
    HitZone zone = HIT_CLIENT;
    RECT windowRect;
    if (!GetWindowRect(window, &windowRect)) {
        return HTCLIENT;
    }
    Point screen = PointFromLParam(lParam);
    // The message carries screen coordinates. With the window's corner at (100, 50), the screen
    // point (110, 55) reaches the listener as (10, 5).
    Point point = {WrapSub(screen.x, windowRect.left), WrapSub(screen.y, windowRect.top)};
    listener->OnHitTest(window, point, zone);
    return HitTestResult(zone);
}

// The point is made relative to the window's corner, as in HitTest, so a listener can compare both
// against one frame layout. OnFrameMouseHover gets the screen point as it comes.
static LRESULT FrameMouseMove(WindowListener* listener, HWND window, LPARAM lParam)
{
    RECT windowRect;
    if (!GetWindowRect(window, &windowRect)) {
        return 0;
    }
    Point screen = PointFromLParam(lParam);
    Point point = {WrapSub(screen.x, windowRect.left), WrapSub(screen.y, windowRect.top)};
    listener->OnFrameMouseMove(window, point);
    return 0;
}

// One notch (120) is 1.0; the quotient truncates toward zero.
static LRESULT Wheel(WindowListener* listener, HWND window, WPARAM wParam, LPARAM lParam)
{
    // Wheel messages carry screen coordinates, unlike the other client mouse messages, so the
    // point is converted before it is tested against the client area.
    Point screen = PointFromLParam(lParam);
    POINT client = {screen.x, screen.y};
    ScreenToClient(window, &client);
    RECT clientRect = {};
    GetClientRect(window, &clientRect);
    // The rotation is the signed high half of wParam: 120 gives 65536, 40 gives 21845 and -40
    // gives -21845.
    int16_t delta = static_cast<int16_t>(static_cast<uint16_t>(wParam >> 16));
    Fixed amount = static_cast<Fixed>(static_cast<int64_t>(delta) * 65536 / 120);
    // The right and bottom edges are exclusive: in a client area 400 wide, x = 399 is inside and x
    // = 400 goes to the frame call.
    if (client.x >= clientRect.left && client.x < clientRect.right && client.y >= clientRect.top &&
        client.y < clientRect.bottom) {
        listener->OnMouseWheel(window, amount, Point{client.x, client.y});
        return 0;
    }
    // System-framed windows get here as well, and the point may even lie outside the window, since
    // the wheel can follow the keyboard focus rather than the cursor.
    RECT windowRect = {};
    GetWindowRect(window, &windowRect);
    Point point = {WrapSub(screen.x, windowRect.left), WrapSub(screen.y, windowRect.top)};
    listener->OnFrameMouseWheel(window, amount, point);
    return 0;
}

// The dragged rectangle is offered as bounds and written back as corners.
static LRESULT MovingOrSizing(WindowListener* listener, HWND window, LPARAM lParam)
{
    RECT* rect = reinterpret_cast<RECT*>(lParam);
    // Because the corners are rebuilt from origin and extent, changing just the origin keeps the
    // size: (100, 50) to (500, 350) with x set to 96 becomes (96, 50) to (496, 350).
    Bounds dragged = {rect->left, rect->top, WrapSub(rect->right, rect->left),
                      WrapSub(rect->bottom, rect->top)};
    listener->OnMovingOrSizing(window, dragged);
    *rect = RECT{dragged.x, dragged.y, WrapAdd(dragged.x, dragged.width), WrapAdd(dragged.y, dragged.height)};
    return 1;
}

// Each code unit is converted on its own: the halves of a surrogate pair arrive apart.
static LRESULT TypedText(WindowListener* listener, HWND window, WPARAM wParam)
{
    // The second element is the terminator that WideToUtf8 reads up to.
    uint16_t text[2] = {static_cast<uint16_t>(wParam), 0};
    String utf8;
    CreateString(utf8, &DefaultAllocator);
    if (WideToUtf8(text, utf8) == RESULT_OK) {
        listener->OnText(window, reinterpret_cast<const char*>(utf8.begin));
    }
    // The pointer given to OnText refers to this storage, so the release has to follow the call.
    // It also runs after a failed conversion, when the listener hears nothing.
    Release(utf8);
    return 0;
}

// Other values of wParam, sent when another window is maximised or restored, are not reported.
static LRESULT SizeChanged(WindowListener* listener, HWND window, WPARAM wParam, LPARAM lParam)
{
    Point decoded = PointFromLParam(lParam);
    Size size = {decoded.x, decoded.y};
    if (wParam == SIZE_RESTORED) {
        listener->OnResized(window, size);
    } else if (wParam == SIZE_MINIMIZED) {
        listener->OnMinimized(window);
    } else if (wParam == SIZE_MAXIMIZED) {
        listener->OnMaximized(window, size);
    }
    return 0;
}

// The messages handled for self-framed windows only; a system-framed window's go to the
// default handling. Returns false when `message` is not one of them.
static bool HandleFrameMessage(WindowListener* listener, HWND window, UINT message, WPARAM wParam,
                               LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_NCCALCSIZE:
        *result = CalculateFrameInsets(listener, window, lParam);
        return true;
    case WM_NCHITTEST:
        *result = HitTest(listener, window, lParam);
        return true;
    case WM_NCPAINT:
        *result = PaintFrame(listener, window, wParam);
        return true;
    case WM_NCACTIVATE:
        // Skipping the default handling keeps the system from drawing its own title bar over the
        // listener's frame. The answer 1 lets a deactivation go ahead.
        if (wParam == 1) {
            listener->OnFrameActivated(window);
        } else {
            listener->OnFrameDeactivated(window);
        }
        *result = 1;
        return true;
    case WM_NCMOUSEMOVE:
        *result = FrameMouseMove(listener, window, lParam);
        return true;
    // Windows sends hover and leave messages after a TrackMouseEvent request, and each one ends
    // the tracking it reports, so further ones need a new request.
    case WM_NCMOUSEHOVER:
        listener->OnFrameMouseHover(window, PointFromLParam(lParam));
        *result = 0;
        return true;
    case WM_NCMOUSELEAVE:
        listener->OnFrameMouseLeave(window);
        *result = 0;
        return true;
    default:
        return false;
    }
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Both values are taken before the message is looked at and stay fixed for this call. Messages
    // nested inside a listener call look them up anew.
    WindowListener* listener = FindListener(window);
    bool selfFramed = IsSelfFramed(window);

    if (message == WM_NCCREATE) {
        // Registry upkeep comes before the listener check, so it runs with or without one.
        // WM_NCCALCSIZE and WM_CREATE follow later in the creation, after the entry is claimed.
        ClaimPendingEntry(window);
        if (!selfFramed) {
            return DefWindowProcW(window, message, wParam, lParam);
        }
        // The default handling would store the title. It is skipped for self-framed windows, so
        // the title is set by hand, and the answer 1 lets the creation continue; 0 would make it
        // fail.
        SetWindowTextW(window, reinterpret_cast<CREATESTRUCTW*>(lParam)->lpszName);
        return 1;
    }
    if (message == WM_NCDESTROY) {
        // This is the window's last message. WM_DESTROY came earlier, so the listener could still
        // be found for OnDestroy.
        ReleaseEntry(window);
        return selfFramed ? 0 : DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_USER) {
        // DestroyWindow works only on the thread that created the window, which is where this
        // procedure runs, so another thread can ask for destruction by sending or posting WM_USER.
        // WM_DESTROY and WM_NCDESTROY arrive nested inside the call.
        DestroyWindow(window);
        return 0;
    }
    // Only a window made from an engine class without CreatePlatformWindow has no listener.
    if (!listener) {
        return DefWindowProcW(window, message, wParam, lParam);
    }

    LRESULT result = 0;
    if (selfFramed && HandleFrameMessage(listener, window, message, wParam, lParam, &result)) {
        return result;
    }
    switch (message) {
    case WM_CREATE:
        listener->OnCreate(window);
        return 0;
    case WM_DESTROY:
        listener->OnDestroy(window);
        return 0;
    case WM_MOVE:
        listener->OnMoved(window, PointFromLParam(lParam));
        return 0;
    case WM_SIZE:
        return SizeChanged(listener, window, wParam, lParam);
    case WM_ACTIVATE: {
        HWND other = AsOwnWindow(reinterpret_cast<HWND>(lParam));
        // The high half of wParam tells whether the window is minimised, so it must not take part
        // in the test: 0x00010000 is a deactivation of a minimised window.
        if (static_cast<uint16_t>(wParam) != 0) {
            listener->OnActivated(window, other);
        } else {
            listener->OnDeactivated(window, other);
        }
        return 0;
    }
    case WM_SETFOCUS:
        listener->OnFocusGained(window, AsOwnWindow(reinterpret_cast<HWND>(wParam)));
        return 0;
    case WM_KILLFOCUS:
        listener->OnFocusLost(window, AsOwnWindow(reinterpret_cast<HWND>(wParam)));
        return 0;
    case WM_PAINT:
        return PaintClient(listener, window);
    case WM_CLOSE:
        // The default handling would destroy the window, so it is not called.
        listener->OnClose(window);
        return 0;
    case WM_ERASEBKGND:
        // Claiming the background as erased prevents a fill before each paint, which could
        // flicker. OnPaint therefore has to cover the whole area itself.
        return 1;
    case WM_SETCURSOR:
        return ChooseCursor(listener, window, wParam, lParam);
    case WM_MOUSEACTIVATE:
        // The window is activated and the click is still delivered, without asking a parent window
        // first as the default handling does.
        return MA_ACTIVATE;
    case WM_GETMINMAXINFO:
        return QueryMinMax(listener, window, selfFramed, reinterpret_cast<MINMAXINFO*>(lParam));
    case WM_WINDOWPOSCHANGING:
        return PositionChanging(listener, window, reinterpret_cast<WINDOWPOS*>(lParam));
    case WM_KEYDOWN:
        // Keys pressed with Alt arrive as WM_SYSKEYDOWN and go to the default handling, which is
        // how Alt+F4 turns into WM_CLOSE.
        listener->OnKeyDown(window, KeyFromVirtualKey(static_cast<uint8_t>(wParam)));
        return 0;
    case WM_KEYUP:
        listener->OnKeyUp(window, KeyFromVirtualKey(static_cast<uint8_t>(wParam)));
        return 0;
    case WM_CHAR:
        return TypedText(listener, window, wParam);
    case WM_MOUSEMOVE:
        // While the mouse is captured the point can lie outside the client area and be negative.
        listener->OnMouseMove(window, PointFromLParam(lParam));
        return 0;
    case WM_LBUTTONDOWN:
        listener->OnMouseDown(window, KEY_MOUSE_LEFT, PointFromLParam(lParam));
        return 0;
    case WM_RBUTTONDOWN:
        listener->OnMouseDown(window, KEY_MOUSE_RIGHT, PointFromLParam(lParam));
        return 0;
    case WM_MBUTTONDOWN:
        listener->OnMouseDown(window, KEY_MOUSE_MIDDLE, PointFromLParam(lParam));
        return 0;
    case WM_LBUTTONUP:
        listener->OnMouseUp(window, KEY_MOUSE_LEFT, PointFromLParam(lParam));
        return 0;
    case WM_RBUTTONUP:
        listener->OnMouseUp(window, KEY_MOUSE_RIGHT, PointFromLParam(lParam));
        return 0;
    case WM_MBUTTONUP:
        listener->OnMouseUp(window, KEY_MOUSE_MIDDLE, PointFromLParam(lParam));
        return 0;
    case WM_MOUSEWHEEL:
        return Wheel(listener, window, wParam, lParam);
    // Both messages carry a RECT at lParam, so they share one handler. The dragged edge, given in
    // wParam for WM_SIZING, is not passed on.
    case WM_SIZING:
    case WM_MOVING:
        return MovingOrSizing(listener, window, lParam);
    case WM_CAPTURECHANGED:
        // Windows also sends this when the window releases the capture itself, so OnCaptureLost is
        // not a sign that another window took it.
        listener->OnCaptureLost(window);
        return 0;
    case WM_ENTERSIZEMOVE:
        // Until the matching exit message, the system runs its own message loop for the drag, and
        // the program's loop does not regain control.
        listener->OnEnterSizeMove(window);
        return 0;
    case WM_EXITSIZEMOVE:
        listener->OnExitSizeMove(window);
        return 0;
    case WM_MOUSEHOVER:
        listener->OnMouseHover(window, PointFromLParam(lParam));
        return 0;
    case WM_MOUSELEAVE:
        listener->OnMouseLeave(window);
        return 0;
    default:
        // WM_WINDOWPOSCHANGED has to end up here: its default handling is what sends WM_SIZE and
        // WM_MOVE, and with them OnResized and OnMoved.
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
