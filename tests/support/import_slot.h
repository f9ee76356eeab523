// One import slot of the test executable pointed at a stand-in, and put back when the redirection ends.
#pragma once

// The executable's import slots that tests redirect. Each holds the address of the Win32
// function the program calls and is writable as loaded; an optimised function may load its
// slot once, so a redirection is made before calling into the code under test.
extern "C" void* __imp_AdjustWindowRectEx;
extern "C" void* __imp_BeginPaint;
extern "C" void* __imp_CloseHandle;
extern "C" void* __imp_CreateCompatibleDC;
extern "C" void* __imp_CreateDIBSection;
extern "C" void* __imp_CreateEventW;
extern "C" void* __imp_CreateThread;
extern "C" void* __imp_CreateWindowExW;
extern "C" void* __imp_DefWindowProcW;
extern "C" void* __imp_DeleteCriticalSection;
extern "C" void* __imp_DeleteDC;
extern "C" void* __imp_DeleteObject;
extern "C" void* __imp_DestroyWindow;
extern "C" void* __imp_DispatchMessageW;
extern "C" void* __imp_EndPaint;
extern "C" void* __imp_GdiFlush;
extern "C" void* __imp_GetClientRect;
extern "C" void* __imp_GetDC;
extern "C" void* __imp_GetMessageW;
extern "C" void* __imp_GetModuleHandleW;
extern "C" void* __imp_GetProcAddress;
extern "C" void* __imp_GetWindowDC;
extern "C" void* __imp_GetWindowRect;
extern "C" void* __imp_HeapAlloc;
extern "C" void* __imp_HeapFree;
extern "C" void* __imp_InitializeCriticalSectionAndSpinCount;
extern "C" void* __imp_MultiByteToWideChar;
extern "C" void* __imp_PeekMessageW;
extern "C" void* __imp_PostQuitMessage;
extern "C" void* __imp_QueryPerformanceCounter;
extern "C" void* __imp_QueryPerformanceFrequency;
extern "C" void* __imp_RegisterClassExW;
extern "C" void* __imp_ReleaseDC;
extern "C" void* __imp_ResetEvent;
extern "C" void* __imp_ShowCursor;
extern "C" void* __imp_Sleep;
extern "C" void* __imp_UnregisterClassW;
extern "C" void* __imp_WideCharToMultiByte;

// Points `importSlot` at `standIn` until destroyed or restored. Redirections of one slot
// nest: the later one ends first and its Real is the earlier stand-in.
class ImportSlot {
public:
    template <typename Function>
    ImportSlot(void** importSlot, Function* standIn) : slot(importSlot), saved(*importSlot)
    {
        *slot = reinterpret_cast<void*>(standIn);
    }
    ~ImportSlot() { Restore(); }
    ImportSlot(const ImportSlot&) = delete;
    ImportSlot& operator=(const ImportSlot&) = delete;

    void Restore()
    {
        if (slot) {
            *slot = saved;
            slot = nullptr;
        }
    }

    // What the slot held before: the function to pass calls on to.
    template <typename Function>
    Function Real() const
    {
        return reinterpret_cast<Function>(saved);
    }

private:
    void** slot;
    void* saved;
};
