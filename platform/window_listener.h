// WindowListener: the one channel through which the window layer reports a window's events.
#pragma once

#include "math/fixed.h"
#include "platform/geometry.h"
#include "platform/key_codes.h"
#include "platform/paint_target.h"

#include <stdint.h>
#include <windows.h>

// The null window handle: no window, in every argument, field and result.
constexpr HWND NO_WINDOW = nullptr;

// Which part of the window a point is over, as the listener answers a hit test.
// Any value outside 0..8 is read as HIT_CLIENT.
enum HitZone : int32_t {
    HIT_TOP = 0,
    HIT_LEFT = 1,
    HIT_RIGHT = 2,
    HIT_BOTTOM = 3,
    HIT_TOP_LEFT = 4,
    HIT_TOP_RIGHT = 5,
    HIT_BOTTOM_LEFT = 6,
    HIT_BOTTOM_RIGHT = 7,
    HIT_CAPTION = 8,
    HIT_CLIENT = 9,
};

// Every window that CreatePlatformWindow makes is bound to one listener; the window
// procedure turns each message it handles into one call here, on the window's thread.
// Calls may arrive before the creation call returns, and a listener may act on its window
// from inside a call (destroying it from OnClose delivers OnDestroy, nested).
// Answers travel back through the non-const references; left untouched, they keep the
// system's proposal. The window layer never destroys a listener: its owner does, after the
// window is gone. The order of the operations is the order of the slots.
class WindowListener {
public:
    virtual void OnCreate(HWND window) = 0;
    virtual void OnClose(HWND window) = 0; // nothing closes unless the listener acts
    virtual void OnDestroy(HWND window) = 0;
    virtual void OnResized(HWND window, const Size& clientSize) = 0; // restored state
    virtual void OnMoved(HWND window, const Point& clientOrigin) = 0; // screen coordinates
    virtual void OnEnterSizeMove(HWND window) = 0;
    virtual void OnMovingOrSizing(HWND window, Bounds& windowRect) = 0; // screen coordinates
    virtual void OnExitSizeMove(HWND window) = 0;
    // The other window of activation and focus events is given only when it is one of the
    // engine's windows; any other window, or none, arrives as NO_WINDOW.
    virtual void OnActivated(HWND window, HWND deactivated) = 0;
    virtual void OnDeactivated(HWND window, HWND activated) = 0;
    virtual void OnMinimized(HWND window) = 0;
    virtual void OnMaximized(HWND window, const Size& clientSize) = 0;
    // The device contexts belong to the window procedure and are released after the call.
    virtual void OnPaint(HWND window, PaintTarget& target) = 0;
    virtual void OnFrameActivated(HWND window) = 0;
    virtual void OnFrameDeactivated(HWND window) = 0;
    virtual void OnPositionChanging(HWND window, Bounds& proposed) = 0;
    virtual void OnQueryMinMax(HWND window, Bounds& maximized) = 0;
    // In: x = y = 0 and the proposed window size. Out: the client area's offset from the
    // window's top-left corner and its size.
    virtual void OnQueryFrameInsets(HWND window, Bounds& clientArea) = 0;
    // The point is relative to the window's top-left corner; the answer starts as HIT_CLIENT.
    virtual void OnHitTest(HWND window, const Point& point, HitZone& zone) = 0;
    virtual void OnPaintFrame(HWND window, PaintTarget& target) = 0; // window coordinates
    virtual void OnCaptureLost(HWND window) = 0;
    // The answer starts as none; none leaves the choice to the system.
    virtual void OnQueryCursor(HWND window, HCURSOR& cursor) = 0;
    virtual void OnMouseLeave(HWND window) = 0;
    virtual void OnMouseHover(HWND window, Point clientPoint) = 0;
    virtual void OnMouseMove(HWND window, Point clientPoint) = 0;
    // Amount in notches (1.0 is one notch), positive away from the user.
    virtual void OnMouseWheel(HWND window, Fixed amount, const Point& clientPoint) = 0;
    virtual void OnMouseDown(HWND window, KeyCode button, const Point& clientPoint) = 0;
    virtual void OnMouseUp(HWND window, KeyCode button, const Point& clientPoint) = 0;
    virtual void OnFrameMouseLeave(HWND window) = 0;
    virtual void OnFrameMouseHover(HWND window, Point screenPoint) = 0;
    virtual void OnFrameMouseMove(HWND window, const Point& windowPoint) = 0;
    virtual void OnFrameMouseWheel(HWND window, Fixed amount, const Point& windowPoint) = 0;
    // Two places kept free in the slot order; nothing calls them.
    virtual void OnReserved1(HWND window) = 0;
    virtual void OnReserved2(HWND window) = 0;
    virtual void OnFocusGained(HWND window, HWND lostFocus) = 0;
    virtual void OnFocusLost(HWND window, HWND gainsFocus) = 0;
    virtual void OnKeyDown(HWND window, KeyCode key) = 0; // again at every automatic repeat
    virtual void OnKeyUp(HWND window, KeyCode key) = 0;
    // NUL-terminated UTF-8, valid only during the call.
    virtual void OnText(HWND window, const char* text) = 0;
    virtual ~WindowListener() = default;
};
