// Test windows of the engine classes and message packing.
#pragma once

#include "core/inline_vector.h"
#include "platform/module_instance.h"
#include "platform/window_registry.h"
#include "tests/platform/recording_listener.h"

#include <deque>
#include <gtest/gtest.h>
#include <windows.h>

// Two signed 16-bit halves, as the system packs positions and sizes.
inline LPARAM PackPoint(int32_t x, int32_t y)
{
    return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x));
}

// A window of `className` with any style, bound to `listener` the way CreatePlatformWindow
// binds its popups: an appended entry, the listener in the pending entry, then creation.
// Not shown. With a null listener no entry is prepared (a window the registry never knew).
inline HWND CreateBoundWindow(WindowListener* listener, DWORD style, DWORD extendedStyle = 0,
                              HWND parent = NO_WINDOW, const wchar_t* className = ENGINE_WINDOW_CLASS)
{
    uint64_t count = ElementCount(*windowRegistry);
    if (listener) {
        if (PushBack(*windowRegistry, WindowRegistryEntry{nullptr, NO_WINDOW}) != RESULT_OK) {
            return NO_WINDOW;
        }
        windowRegistry->begin[0].listener = listener;
    }
    HWND window = CreateWindowExW(extendedStyle, className, L"test window", style, 120, 80, 320, 240, parent,
                                  nullptr, moduleInstance, nullptr);
    windowRegistry->begin[0].listener = nullptr;
    if (!window && ElementCount(*windowRegistry) > count) {
        PopBack(*windowRegistry);
    }
    return window;
}

// Starts the window system on the test executable's module and stops it afterwards,
// destroying whatever windows a test left. Listeners belong to the fixture so that they
// outlive those windows.
class WindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        moduleInstance = GetModuleHandleA(nullptr);
        ASSERT_EQ(StartWindowSystem(), RESULT_OK);
    }

    void TearDown() override
    {
        for (HWND window : windows) {
            if (IsWindow(window)) {
                DestroyWindow(window);
            }
        }
        StopWindowSystem();
    }

    RecordingListener& NewListener()
    {
        return listeners.emplace_back();
    }

    // A shown self-framed popup from CreatePlatformWindow at (100, 100), 300 x 200. Showing
    // activates it; under Wine without a window manager, destroying the active window then
    // takes about two seconds, so most tests use CreateBound instead.
    HWND CreatePopup(RecordingListener& listener)
    {
        HWND window = NO_WINDOW;
        EXPECT_EQ(CreatePlatformWindow(&window, &listener, Bounds{100, 100, 300, 200}), RESULT_OK);
        windows.push_back(window);
        return window;
    }

    // A window from CreateBoundWindow, left hidden.
    HWND CreateBound(RecordingListener* listener, DWORD style, DWORD extendedStyle = 0, HWND parent = NO_WINDOW,
                     const wchar_t* className = ENGINE_WINDOW_CLASS)
    {
        HWND window = CreateBoundWindow(listener, style, extendedStyle, parent, className);
        EXPECT_NE(window, NO_WINDOW);
        windows.push_back(window);
        return window;
    }

    std::deque<RecordingListener> listeners;
    std::vector<HWND> windows;
};
