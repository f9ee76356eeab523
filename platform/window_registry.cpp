// Window classes, the window registry and its claim/release protocol, window creation.
#include "platform/window_registry.h"

#include "core/heap_allocator.h"
#include "core/strings.h"
#include "core/text_conversion.h"
#include "platform/module_instance.h"
#include "platform/window_procedure.h"

// Binds each engine window to its listener through an index kept in the window's user data.
// CreatePlatformWindow appends an unclaimed entry and parks the listener in entry 0; the
// WM_NCCREATE sent inside CreateWindowExW lets ClaimPendingEntry move that listener into the last
// entry, and ReleaseEntry closes the gap at WM_NCDESTROY. StartWindowSystem has to run first,
// since a null windowRegistry marks the stopped system and makes creation fail.
constinit WindowRegistry* windowRegistry = nullptr;

constexpr uintptr_t IDC_ARROW_ID = 32512;            // IDC_ARROW, for LoadCursorA
constexpr uintptr_t BACKGROUND_BRUSH = COLOR_3DDKSHADOW + 1; // a system colour as its brush: 22

// The vector's storage goes before the block that holds the vector itself, and the null pointer
// then tells the other functions that the system is stopped.
static void FreeRegistry()
{
    Release(*windowRegistry);
    DefaultAllocator.Free(windowRegistry, sizeof(WindowRegistry));
    windowRegistry = nullptr;
}

ResultCode StartWindowSystem()
{
    if (windowRegistry) {
        return RESULT_OK;
    }
    WindowRegistry* registry = static_cast<WindowRegistry*>(
        DefaultAllocator.Allocate(sizeof(WindowRegistry), alignof(WindowRegistry), nullptr));
    if (!registry) {
        return RESULT_OUT_OF_MEMORY;
    }
    InitVector(*registry, &DefaultAllocator);
    windowRegistry = registry;
    // A new window's user data is 0, so entry 0 must exist before a window does: messages ahead of
    // WM_NCCREATE resolve to it.
    ResultCode result = PushBack(*registry, WindowRegistryEntry{nullptr, NO_WINDOW});
    if (result != RESULT_OK) {
        FreeRegistry();
        return result;
    }

    SetLastError(0);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = 0;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = moduleInstance;
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW_ID));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(BACKGROUND_BRUSH);
    windowClass.lpszClassName = ENGINE_WINDOW_CLASS;
    ATOM windowAtom = RegisterClassExW(&windowClass);
    windowClass.style = CS_DROPSHADOW;
    windowClass.lpszClassName = ENGINE_SHADOW_CLASS;
    ATOM shadowAtom = RegisterClassExW(&windowClass);
    if (windowAtom && shadowAtom) {
        return RESULT_OK;
    }
    if (windowAtom) {
        UnregisterClassW(ENGINE_WINDOW_CLASS, moduleInstance);
    }
    if (shadowAtom) {
        UnregisterClassW(ENGINE_SHADOW_CLASS, moduleInstance);
    }
    FreeRegistry();
    return RESULT_PLATFORM_FAILURE;
}

void StopWindowSystem()
{
    if (!windowRegistry) {
        return;
    }
    FreeRegistry();
    // Windows refuses to unregister a class that still has windows, so they must be destroyed
    // before the system is stopped.
    UnregisterClassW(ENGINE_WINDOW_CLASS, moduleInstance);
    UnregisterClassW(ENGINE_SHADOW_CLASS, moduleInstance);
}

ResultCode CreatePlatformWindow(HWND* window, WindowListener* listener, const Bounds& bounds)
{
    if (!windowRegistry) {
        return RESULT_WRONG_STATE;
    }
    WideString title;
    CreateString(title, &DefaultAllocator);
    ResultCode result = Utf8ToWide(WINDOW_TITLE, title);
    if (result != RESULT_OK) {
        Release(title);
        return result;
    }
    // The new window's entry, claimed by its WM_NCCREATE inside CreateWindowExW.
    uint64_t entryIndex = ElementCount(*windowRegistry);
    result = PushBack(*windowRegistry, WindowRegistryEntry{nullptr, NO_WINDOW});
    if (result != RESULT_OK) {
        Release(title);
        return result;
    }
    // Set only once the append has succeeded, so an earlier failure leaves nothing pending, and
    // before CreateWindowExW, which sends WM_NCCREATE before it returns.
    windowRegistry->begin[0].listener = listener;

    HWND created = CreateWindowExW(WS_EX_LEFT, ENGINE_WINDOW_CLASS, reinterpret_cast<LPCWSTR>(title.begin),
                                   WS_POPUP, bounds.x, bounds.y, bounds.width, bounds.height, NO_WINDOW,
                                   nullptr, moduleInstance, listener);
    if (!created) {
        windowRegistry->begin[0].listener = nullptr;
        // A window that was refused after its WM_NCCREATE has already released its entry
        // at WM_NCDESTROY; only an unclaimed entry is still ours to remove.
        if (ElementCount(*windowRegistry) > entryIndex && windowRegistry->begin[entryIndex].window == NO_WINDOW) {
            // With entryIndex 2, a creation that fails before WM_NCCREATE leaves 3 entries and the
            // last is dropped here; one that got as far as WM_NCDESTROY leaves 2, and the count
            // test skips this.
            PopBack(*windowRegistry);
        }
        result = RESULT_PLATFORM_FAILURE;
    } else {
        ShowWindow(created, SW_SHOW);
        *window = created;
    }
    Release(title);
    return result;
}

HWND AsOwnWindow(HWND window)
{
    if (window == NO_WINDOW) {
        return NO_WINDOW;
    }
    wchar_t name[32];
    // A longer name is cut to 31 units and a failed call returns 0, so neither can pass for the 21
    // units of an engine class name.
    int32_t length = GetClassNameW(window, name, 32);
    if (length != WINDOW_CLASS_NAME_LENGTH) {
        return NO_WINDOW;
    }
    const wchar_t* classes[2] = {ENGINE_WINDOW_CLASS, ENGINE_SHADOW_CLASS};
    for (const wchar_t* className : classes) {
        int32_t i = 0;
        while (i < WINDOW_CLASS_NAME_LENGTH && name[i] == className[i]) {
            ++i;
        }
        if (i == WINDOW_CLASS_NAME_LENGTH) {
            return window;
        }
    }
    return NO_WINDOW;
}

static uint64_t EntryIndex(HWND window)
{
    return static_cast<uint64_t>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

WindowListener* FindListener(HWND window)
{
    if (!windowRegistry) {
        return nullptr;
    }
    uint64_t index = EntryIndex(window);
    // Index 0 passes and yields the pending listener or null. A negative user data value becomes a
    // huge unsigned index and is turned away here.
    if (index >= ElementCount(*windowRegistry)) {
        return nullptr;
    }
    return windowRegistry->begin[index].listener;
}

void ClaimPendingEntry(HWND window)
{
    // No pending listener: the window was made from our class without CreatePlatformWindow
    // and has no entry of its own to claim.
    if (!windowRegistry || !windowRegistry->begin[0].listener || ElementCount(*windowRegistry) < 2) {
        return;
    }
    // The entry to claim is the one appended last: with 3 entries the window gets index 2, and
    // entry 0 is emptied for the next creation.
    uint64_t index = ElementCount(*windowRegistry) - 1;
    SetWindowLongPtrW(window, GWLP_USERDATA, static_cast<LONG_PTR>(index));
    WindowRegistryEntry* entries = windowRegistry->begin;
    entries[index].listener = entries[0].listener;
    entries[index].window = window;
    entries[0].listener = nullptr;
}

void ReleaseEntry(HWND window)
{
    uint64_t index = EntryIndex(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (!windowRegistry) {
        return;
    }
    WindowRegistryEntry* entries = windowRegistry->begin;
    uint64_t last = ElementCount(*windowRegistry) - 1;
    // Entry 0 is never removed, and the handle comparison keeps a window without an entry of its
    // own from removing another window's.
    if (index == 0 || index > last || entries[index].window != window) {
        return;
    }
    if (index != last) {
        // The moved window must learn its new index or its messages would reach the wrong
        // listener. With 4 entries and index 1 released, the window of entry 3 gets user data 1,
        // entry 3 is copied to 1, and 3 entries remain.
        SetWindowLongPtrW(entries[last].window, GWLP_USERDATA, static_cast<LONG_PTR>(index));
        entries[index] = entries[last];
    }
    PopBack(*windowRegistry);
}
