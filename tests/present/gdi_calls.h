// Test stand-ins for the device-context and bitmap calls: they count, pass on, or refuse.
#pragma once

#include <windows.h>

extern "C" void* __imp_GetDC;
extern "C" void* __imp_ReleaseDC;
extern "C" void* __imp_GetClientRect;
extern "C" void* __imp_CreateCompatibleDC;
extern "C" void* __imp_DeleteDC;
extern "C" void* __imp_CreateDIBSection;

// While one exists, the test executable's import slots point at these stand-ins, which
// count every context taken and given back and pass each call on to the real function
// unless told to refuse it. The slots are restored on destruction.
struct GdiCalls {
    static inline int contextsTaken = 0;  // successful GetDC
    static inline int contextsGiven = 0;  // ReleaseDC
    static inline int memoryContextsTaken = 0; // successful CreateCompatibleDC
    static inline int memoryContextsGiven = 0; // DeleteDC
    static inline bool refuseGetDC = false;
    static inline bool refuseGetClientRect = false;
    static inline bool refuseCreateCompatibleDC = false;
    static inline bool refuseCreateDIBSection = false;

    static inline decltype(&::GetDC) realGetDC = nullptr;
    static inline decltype(&::ReleaseDC) realReleaseDC = nullptr;
    static inline decltype(&::GetClientRect) realGetClientRect = nullptr;
    static inline decltype(&::CreateCompatibleDC) realCreateCompatibleDC = nullptr;
    static inline decltype(&::DeleteDC) realDeleteDC = nullptr;
    static inline decltype(&::CreateDIBSection) realCreateDIBSection = nullptr;

    static HDC WINAPI GetDC(HWND window)
    {
        // A refusal returns before the count, so the caller owes no release and the totals still
        // balance.
        if (refuseGetDC) {
            return nullptr;
        }
        HDC context = realGetDC(window);
        contextsTaken += context ? 1 : 0;
        return context;
    }
    static int WINAPI ReleaseDC(HWND window, HDC context)
    {
        // Counts the attempt before the real call, whatever that call returns, so one release too
        // many also upsets the balance.
        ++contextsGiven;
        return realReleaseDC(window, context);
    }
    static BOOL WINAPI GetClientRect(HWND window, RECT* rect)
    {
        // On refusal the rectangle is left unwritten, so the caller must look at the result before
        // using it.
        return refuseGetClientRect ? FALSE : realGetClientRect(window, rect);
    }
    static HDC WINAPI CreateCompatibleDC(HDC context)
    {
        if (refuseCreateCompatibleDC) {
            return nullptr;
        }
        HDC memory = realCreateCompatibleDC(context);
        memoryContextsTaken += memory ? 1 : 0;
        return memory;
    }
    static BOOL WINAPI DeleteDC(HDC context)
    {
        ++memoryContextsGiven;
        return realDeleteDC(context);
    }
    static HBITMAP WINAPI CreateDIBSection(HDC context, const BITMAPINFO* info, UINT usage, void** bits,
        HANDLE section, DWORD offset)
    {
        // A refusal writes nothing through bits. Bitmaps are not counted, so AllGivenBack says
        // nothing about them.
        if (refuseCreateDIBSection) {
            return nullptr;
        }
        return realCreateDIBSection(context, info, usage, bits, section, offset);
    }

    GdiCalls()
    {
        // The statics outlive each object, so counts and refusals from an earlier test must be
        // cleared here.
        contextsTaken = contextsGiven = memoryContextsTaken = memoryContextsGiven = 0;
        refuseGetDC = refuseGetClientRect = refuseCreateCompatibleDC = refuseCreateDIBSection = false;
        realGetDC = reinterpret_cast<decltype(realGetDC)>(__imp_GetDC);
        realReleaseDC = reinterpret_cast<decltype(realReleaseDC)>(__imp_ReleaseDC);
        realGetClientRect = reinterpret_cast<decltype(realGetClientRect)>(__imp_GetClientRect);
        realCreateCompatibleDC = reinterpret_cast<decltype(realCreateCompatibleDC)>(__imp_CreateCompatibleDC);
        realDeleteDC = reinterpret_cast<decltype(realDeleteDC)>(__imp_DeleteDC);
        realCreateDIBSection = reinterpret_cast<decltype(realCreateDIBSection)>(__imp_CreateDIBSection);
        // Inside the struct the plain name GetDC means the static member, not the Windows
        // function. All six slots are saved above before this first overwrite.
        __imp_GetDC = reinterpret_cast<void*>(&GetDC);
        __imp_ReleaseDC = reinterpret_cast<void*>(&ReleaseDC);
        __imp_GetClientRect = reinterpret_cast<void*>(&GetClientRect);
        __imp_CreateCompatibleDC = reinterpret_cast<void*>(&CreateCompatibleDC);
        __imp_DeleteDC = reinterpret_cast<void*>(&DeleteDC);
        __imp_CreateDIBSection = reinterpret_cast<void*>(&CreateDIBSection);
    }
    ~GdiCalls()
    {
        __imp_GetDC = reinterpret_cast<void*>(realGetDC);
        __imp_ReleaseDC = reinterpret_cast<void*>(realReleaseDC);
        __imp_GetClientRect = reinterpret_cast<void*>(realGetClientRect);
        __imp_CreateCompatibleDC = reinterpret_cast<void*>(realCreateCompatibleDC);
        __imp_DeleteDC = reinterpret_cast<void*>(realDeleteDC);
        __imp_CreateDIBSection = reinterpret_cast<void*>(realCreateDIBSection);
    }

    static bool AllGivenBack()
    {
        // The two kinds are compared separately, so a window context kept cannot be hidden by a
        // memory context deleted twice. The counts stay readable after destruction.
        return contextsTaken == contextsGiven && memoryContextsTaken == memoryContextsGiven;
    }
};
