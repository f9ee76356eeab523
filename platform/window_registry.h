// The window system: the two window classes, the registry binding windows to listeners, creation.
#pragma once

#include "core/inline_vector.h"
#include "core/result_code.h"
#include "platform/geometry.h"
#include "platform/window_listener.h"

#include <windows.h>

struct WindowRegistryEntry {
    WindowListener* listener; // not owned
    HWND window;
};

// Entry 0 is the pending entry: it holds the listener of the window being created until
// that window's WM_NCCREATE, and no listener otherwise; its window is never set. Entries
// 1 to count - 1 belong to the live windows, in no particular order. Each window's user
// data (GWLP_USERDATA) holds the index of its entry: 0 before WM_NCCREATE and again after
// WM_NCDESTROY.
typedef InlineVector<WindowRegistryEntry> WindowRegistry;

// Null while the window system is stopped.
extern WindowRegistry* windowRegistry;

// Class names, both WINDOW_CLASS_NAME_LENGTH units long. Windows are created only from the
// first; the second, with a drop shadow, is registered and unregistered along with it.
inline constexpr wchar_t ENGINE_WINDOW_CLASS[] = L"HOLBRIX_ENGINE_WINDOW";
inline constexpr wchar_t ENGINE_SHADOW_CLASS[] = L"HOLBRIX_ENGINE_SHADOW";
constexpr int32_t WINDOW_CLASS_NAME_LENGTH = sizeof(ENGINE_WINDOW_CLASS) / sizeof(wchar_t) - 1;
static_assert(sizeof(ENGINE_SHADOW_CLASS) == sizeof(ENGINE_WINDOW_CLASS), "AsOwnWindow takes both names as one length");
constexpr const char* WINDOW_TITLE = "game window";

// Creates the registry with its pending entry and registers both classes. RESULT_OK;
// RESULT_OUT_OF_MEMORY; RESULT_PLATFORM_FAILURE when a class cannot be registered. A failed
// start leaves the system stopped; starting a started system changes nothing.
ResultCode StartWindowSystem();

// Frees the registry and unregisters both classes; does nothing when stopped.
void StopWindowSystem();

// Opens a hidden borderless popup of the first class at `bounds` (screen position and outer
// size), bound to `listener`, and shows it. The listener receives calls from inside this
// call and must outlive the window. On failure `window` is left untouched and no window
// exists: RESULT_WRONG_STATE while the window system is stopped, RESULT_OUT_OF_MEMORY, a
// text conversion code, or RESULT_PLATFORM_FAILURE.
ResultCode CreatePlatformWindow(HWND* window, WindowListener* listener, const Bounds& bounds);

// The window itself when it belongs to one of the two classes, else NO_WINDOW.
HWND AsOwnWindow(HWND window);

// The registry protocol, run by the window procedure.
// The listener of the window's entry (the pending one before WM_NCCREATE); null for a
// window the registry does not know.
WindowListener* FindListener(HWND window);
// At WM_NCCREATE: binds the entry appended by CreatePlatformWindow to the window and moves
// the pending listener into it. Does nothing when no creation is pending.
void ClaimPendingEntry(HWND window);
// At WM_NCDESTROY: removes the window's entry, moving the last entry into its place.
void ReleaseEntry(HWND window);
