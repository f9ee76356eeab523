#!/bin/sh
# Fails unless the executable imports exactly KERNEL32.dll, USER32.dll and GDI32.dll, and
# from them only the calls the program is built on. Prints the executable's size.
set -eu
exe=$1
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}

allowed='
KERNEL32.dll GetProcessHeap HeapAlloc HeapFree QueryPerformanceFrequency QueryPerformanceCounter
KERNEL32.dll Sleep GetModuleHandleA ExitProcess CreateThread GetCurrentThread WaitForSingleObject
KERNEL32.dll CloseHandle CreateEventW SetEvent ResetEvent InitializeCriticalSectionAndSpinCount
KERNEL32.dll EnterCriticalSection LeaveCriticalSection DeleteCriticalSection GetModuleHandleW
KERNEL32.dll GetProcAddress GetLastError SetLastError MultiByteToWideChar WideCharToMultiByte
KERNEL32.dll CreateWaitableTimerExW SetWaitableTimer OutputDebugStringW
USER32.dll RegisterClassExW UnregisterClassW LoadCursorA CreateWindowExW ShowWindow DestroyWindow
USER32.dll DefWindowProcW GetWindowLongPtrW SetWindowLongPtrW GetWindowLongA SetWindowTextW
USER32.dll GetClassNameW AdjustWindowRectEx GetWindowRect GetClientRect ScreenToClient SetCursor
USER32.dll ShowCursor GetMessageW PeekMessageW TranslateMessage DispatchMessageW PostQuitMessage
USER32.dll BeginPaint EndPaint GetDC GetWindowDC ReleaseDC FillRect
GDI32.dll CreateCompatibleDC DeleteDC CreateDIBSection SelectObject BitBlt DeleteObject
GDI32.dll GetStockObject SetDCBrushColor GetRgnBox GdiFlush
'

imports=$("$objdump" -p "$exe" | awk '
    /DLL Name:/ { dll = $3; print dll; next }
    dll != "" && /^\t[0-9a-f]+\t/ { print dll, $NF; next }
    /^$/ { if (dll != "" && seen) dll = "" }
    { seen = (dll != "") }')

status=0
for dll in $(printf '%s\n' "$imports" | awk 'NF == 1' | sort -u); do
    case $dll in
        KERNEL32.dll|USER32.dll|GDI32.dll) ;;
        *) echo "unexpected DLL: $dll"; status=1 ;;
    esac
done
printf '%s\n' "$imports" | awk 'NF == 2' | while read -r dll name; do
    if ! printf '%s\n' "$allowed" | grep -q "^$dll .*\b$name\b"; then
        echo "unexpected import: $dll $name"
        exit 1
    fi
done || status=1

count=$(printf '%s\n' "$imports" | awk 'NF == 2' | wc -l)
size=$(wc -c < "$exe")
echo "$(basename "$exe"): $size bytes, $count imported functions"
if [ "$count" -eq 0 ]; then
    echo "no imports found: cannot read the import table"
    status=1
fi
exit $status
