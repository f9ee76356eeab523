// MainWindowListener: the application's listener for its one window.
#pragma once

#include "app/app_control.h"
#include "platform/window_listener.h"
#include "render/camera.h"

#include <windows.h>

struct FrameSurface;

// Painted where no frame can be shown.
constexpr COLORREF EMPTY_FRAME_COLOR = 0x303030;

// Turns window events into the application's state changes, repaints the window from the
// frame last presented into it, and holds the camera the renderer moves. The renderer keeps
// a pointer to `camera` and reads it in every frame, so the listener stays where it is from
// the renderer's initialisation to its last frame. The renderer's teardown never reads it:
// in the Application the listener comes after the renderer and is destroyed before it.
//
// While the window is minimised, activation changes are only remembered; the restore
// reports whichever one holds then. Every size report forgets the presented frame, and
// during an interactive move or resize the window shows EMPTY_FRAME_COLOR.
class MainWindowListener final : public WindowListener {
public:
    explicit MainWindowListener(AppControl* appControl) : control(appControl) {}

    void OnClose(HWND window) override;
    void OnDestroy(HWND window) override;
    void OnResized(HWND window, const Size& clientSize) override;
    void OnEnterSizeMove(HWND window) override;
    void OnExitSizeMove(HWND window) override;
    void OnActivated(HWND window, HWND deactivated) override;
    void OnDeactivated(HWND window, HWND activated) override;
    void OnMinimized(HWND window) override;
    void OnMaximized(HWND window, const Size& clientSize) override;
    void OnPaint(HWND window, PaintTarget& target) override;
    void OnKeyDown(HWND window, KeyCode key) override;

    // Ignored: every answer keeps the window procedure's preset (the client area is the
    // whole window, every point hits it, the system chooses the cursor).
    void OnCreate(HWND) override {}
    void OnMoved(HWND, const Point&) override {}
    void OnMovingOrSizing(HWND, Bounds&) override {}
    void OnFrameActivated(HWND) override {}
    void OnFrameDeactivated(HWND) override {}
    void OnPositionChanging(HWND, Bounds&) override {}
    void OnQueryMinMax(HWND, Bounds&) override {}
    void OnQueryFrameInsets(HWND, Bounds&) override {}
    void OnHitTest(HWND, const Point&, HitZone&) override {}
    void OnPaintFrame(HWND, PaintTarget&) override {}
    void OnCaptureLost(HWND) override {}
    void OnQueryCursor(HWND, HCURSOR&) override {}
    void OnMouseLeave(HWND) override {}
    void OnMouseHover(HWND, Point) override {}
    void OnMouseMove(HWND, Point) override {}
    void OnMouseWheel(HWND, Fixed, const Point&) override {}
    void OnMouseDown(HWND, KeyCode, const Point&) override {}
    void OnMouseUp(HWND, KeyCode, const Point&) override {}
    void OnFrameMouseLeave(HWND) override {}
    void OnFrameMouseHover(HWND, Point) override {}
    void OnFrameMouseMove(HWND, const Point&) override {}
    void OnFrameMouseWheel(HWND, Fixed, const Point&) override {}
    void OnReserved1(HWND) override {}
    void OnReserved2(HWND) override {}
    void OnFocusGained(HWND, HWND) override {}
    void OnFocusLost(HWND, HWND) override {}
    void OnKeyUp(HWND, KeyCode) override {}
    void OnText(HWND, const char*) override {}

    FrameSurface* currentSurface = nullptr; // last presented; null after a size change
    AppControl* control;
    bool inSizeMove = false;
    bool active = false;
    bool minimized = false;
    CameraState camera = {};
};
