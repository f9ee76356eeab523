// A thread's description as the system reports it, for the tests of worker naming.
#pragma once

#include <windows.h>

#include <string>

// The description of a thread, or "(unavailable)" where the system cannot tell.
inline std::wstring DescriptionOf(HANDLE thread)
{
    typedef HRESULT(WINAPI * GetDescription)(HANDLE, PWSTR*);
    FARPROC address = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription");
    if (!address) {
        return L"(unavailable)";
    }
    PWSTR text = nullptr;
    std::wstring description;
    if (SUCCEEDED(reinterpret_cast<GetDescription>(reinterpret_cast<void*>(address))(thread, &text))) {
        description = text;
        LocalFree(text);
    }
    return description;
}
