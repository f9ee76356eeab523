// A WindowListener for tests: logs every call with its arguments, answers as told.
#pragma once

#include "platform/window_listener.h"

#include <functional>
#include <string>
#include <vector>
#include <windows.h>

// One call as the listener saw it. Only the fields of the operation's arguments are set.
struct ListenerCall {
    // The method's name, exactly as Count compares it.
    std::string operation;
    HWND window = NO_WINDOW;
    // Starts at -1 so that a window whose user data is 0 can be told from an entry that was never
    // filled.
    LONG_PTR userData = -1; // the window's user data when the call arrived
    HWND other = NO_WINDOW;
    KeyCode key = 0;
    Fixed amount = 0;
    Point point = {};
    Size size = {};
    Bounds bounds = {}; // in-out records: as they came in
    HitZone zone = HIT_CLIENT;
    HCURSOR cursor = nullptr;
    PaintTarget target = {};
    // An owned copy, so it outlives the caller's buffer.
    std::string text;
};

// Each override logs first and answers second, so an entry shows what came in, not what the
// listener made of it. Tests set the answer members beforehand and read `calls` afterwards.
class RecordingListener final : public WindowListener {
public:
    // In order of arrival. Growth can move the entries, so do not hold a reference to one while
    // further calls may come in.
    std::vector<ListenerCall> calls;

    // Answers. Unset hooks leave every in-out record as it came.
    std::function<void(Bounds&)> changeBounds;      // moving/sizing, position, min-max, insets
    // A separate switch is needed because every HitZone, including the default HIT_CLIENT, could
    // be a wanted answer. The cursor needs none, since null already stands for no answer.
    bool answerZone = false;
    HitZone zone = HIT_CLIENT;
    HCURSOR cursor = nullptr;                        // written when not null
    std::function<void(HWND)> onClose;
    std::function<void(const PaintTarget&)> onPaint; // for OnPaint and OnPaintFrame

    // Gives the bare sequence of names, so a test can compare a whole run of calls with one
    // expected list.
    std::vector<std::string> Operations() const
    {
        std::vector<std::string> names;
        for (const ListenerCall& call : calls) {
            names.push_back(call.operation);
        }
        return names;
    }

    // Matches the whole name: "OnPaint" does not count "OnPaintFrame". A name that was never
    // logged gives 0.
    int Count(const std::string& operation) const
    {
        int count = 0;
        for (const ListenerCall& call : calls) {
            count += call.operation == operation ? 1 : 0;
        }
        return count;
    }

    void OnCreate(HWND window) override { Log("OnCreate", window); }
    void OnClose(HWND window) override
    {
        // Logged before the hook runs, so whatever calls the hook sets off, for instance by
        // destroying the window, come after OnClose in the list.
        Log("OnClose", window);
        if (onClose) {
            onClose(window);
        }
    }
    void OnDestroy(HWND window) override { Log("OnDestroy", window); }
    // Like the other one-line overrides with arguments, this fills in the entry through the
    // reference that Log returns, in the same statement, before another call can move it.
    void OnResized(HWND window, const Size& size) override { Log("OnResized", window).size = size; }
    void OnMoved(HWND window, const Point& point) override { Log("OnMoved", window).point = point; }
    void OnEnterSizeMove(HWND window) override { Log("OnEnterSizeMove", window); }
    // The record is in-out: Answer stores the incoming bounds and then lets changeBounds edit the
    // caller's object. The position, min-max and inset queries share that one hook, so a test that
    // needs different answers must tell them apart itself, for example by the last entry in
    // `calls`.
    void OnMovingOrSizing(HWND window, Bounds& bounds) override { Answer(Log("OnMovingOrSizing", window), bounds); }
    void OnExitSizeMove(HWND window) override { Log("OnExitSizeMove", window); }
    void OnActivated(HWND window, HWND other) override { Log("OnActivated", window).other = other; }
    void OnDeactivated(HWND window, HWND other) override { Log("OnDeactivated", window).other = other; }
    void OnMinimized(HWND window) override { Log("OnMinimized", window); }
    void OnMaximized(HWND window, const Size& size) override { Log("OnMaximized", window).size = size; }
    void OnPaint(HWND window, PaintTarget& target) override { Paint(Log("OnPaint", window), target); }
    void OnFrameActivated(HWND window) override { Log("OnFrameActivated", window); }
    void OnFrameDeactivated(HWND window) override { Log("OnFrameDeactivated", window); }
    void OnPositionChanging(HWND window, Bounds& bounds) override { Answer(Log("OnPositionChanging", window), bounds); }
    void OnQueryMinMax(HWND window, Bounds& bounds) override { Answer(Log("OnQueryMinMax", window), bounds); }
    void OnQueryFrameInsets(HWND window, Bounds& bounds) override { Answer(Log("OnQueryFrameInsets", window), bounds); }
    void OnHitTest(HWND window, const Point& point, HitZone& answer) override
    {
        ListenerCall& call = Log("OnHitTest", window);
        call.point = point;
        // Keeps the zone the caller proposed; the override below changes only the caller's
        // variable.
        call.zone = answer;
        if (answerZone) {
            answer = zone;
        }
    }
    void OnPaintFrame(HWND window, PaintTarget& target) override { Paint(Log("OnPaintFrame", window), target); }
    void OnCaptureLost(HWND window) override { Log("OnCaptureLost", window); }
    void OnQueryCursor(HWND window, HCURSOR& answer) override
    {
        // Stores the cursor as it came in, before it may be replaced.
        Log("OnQueryCursor", window).cursor = answer;
        if (cursor) {
            answer = cursor;
        }
    }
    void OnMouseLeave(HWND window) override { Log("OnMouseLeave", window); }
    void OnMouseHover(HWND window, Point point) override { Log("OnMouseHover", window).point = point; }
    void OnMouseMove(HWND window, Point point) override { Log("OnMouseMove", window).point = point; }
    void OnMouseWheel(HWND window, Fixed amount, const Point& point) override { Wheel(Log("OnMouseWheel", window), amount, point); }
    // Buttons share the `key` field with keyboard keys, so a test tells them apart by operation or
    // by code.
    void OnMouseDown(HWND window, KeyCode button, const Point& point) override { Button(Log("OnMouseDown", window), button, point); }
    void OnMouseUp(HWND window, KeyCode button, const Point& point) override { Button(Log("OnMouseUp", window), button, point); }
    void OnFrameMouseLeave(HWND window) override { Log("OnFrameMouseLeave", window); }
    void OnFrameMouseHover(HWND window, Point point) override { Log("OnFrameMouseHover", window).point = point; }
    void OnFrameMouseMove(HWND window, const Point& point) override { Log("OnFrameMouseMove", window).point = point; }
    void OnFrameMouseWheel(HWND window, Fixed amount, const Point& point) override { Wheel(Log("OnFrameMouseWheel", window), amount, point); }
    void OnReserved1(HWND window) override { Log("OnReserved1", window); }
    void OnReserved2(HWND window) override { Log("OnReserved2", window); }
    void OnFocusGained(HWND window, HWND other) override { Log("OnFocusGained", window).other = other; }
    void OnFocusLost(HWND window, HWND other) override { Log("OnFocusLost", window).other = other; }
    void OnKeyDown(HWND window, KeyCode key) override { Log("OnKeyDown", window).key = key; }
    void OnKeyUp(HWND window, KeyCode key) override { Log("OnKeyUp", window).key = key; }
    void OnText(HWND window, const char* text) override { Log("OnText", window).text = text; }

private:
    // Appends an entry with the fields common to all operations and returns it for the caller to
    // complete. The reference is good only until the next Log, which may reallocate the vector.
    ListenerCall& Log(const char* operation, HWND window)
    {
        ListenerCall call;
        call.operation = operation;
        call.window = window;
        // Read now rather than when the test asserts, because the value may change later or the
        // window may be gone by then.
        call.userData = GetWindowLongPtrW(window, GWLP_USERDATA);
        calls.push_back(call);
        return calls.back();
    }
    void Answer(ListenerCall& call, Bounds& bounds)
    {
        // Must come before the hook: if changeBounds causes another listener call, Log may move
        // the entries and leave `call` dangling. After the hook, `call` is not touched again.
        call.bounds = bounds;
        if (changeBounds) {
            changeBounds(bounds);
        }
    }
    void Paint(ListenerCall& call, PaintTarget& target)
    {
        // Copied ahead of the hook for the same reason as in Answer. OnPaint and OnPaintFrame both
        // end up here, so onPaint cannot tell from its argument list which of them is running.
        call.target = target;
        if (onPaint) {
            onPaint(target);
        }
    }
    void Wheel(ListenerCall& call, Fixed amount, const Point& point)
    {
        // The amount is kept in the Fixed form it arrived in, with no conversion, so tests can
        // compare it exactly.
        call.amount = amount;
        call.point = point;
    }
    void Button(ListenerCall& call, KeyCode button, const Point& point)
    {
        call.key = button;
        call.point = point;
    }
};
