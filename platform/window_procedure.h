// WindowProcedure: the one window procedure of both engine window classes.
#pragma once

#include <windows.h>

// Finds the window's listener through the registry, keeps the registry up to date at
// WM_NCCREATE and WM_NCDESTROY, destroys the window at WM_USER, and turns the messages it
// handles into listener calls; every other message goes to DefWindowProcW. A window with WS_POPUP (or a borderless
// child) is self-framed: its listener decides its frame, hit zones and frame painting.
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
