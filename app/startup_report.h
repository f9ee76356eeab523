// The one line a failed start-up leaves for a debugger or a debug-output viewer.
#pragma once

#include <windows.h>

// Writes "holbrix: start-up failed at <step>, error <error>" with OutputDebugStringW; the
// error is the last-error code in decimal. Steps are Init's operation names.
void ReportStartUpFailure(const wchar_t* step, DWORD error);
