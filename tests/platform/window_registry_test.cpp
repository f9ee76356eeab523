// The window system: classes, registry entries and their claim/release, creation, failures.
#include "tests/platform/window_test_support.h"

#include "core/heap_allocator.h"
#include "platform/window_procedure.h"
#include "platform/window_registry.h"
#include "tests/support/import_slot.h"
#include "tests/support/platform_stand_ins.h"

#include <gtest/gtest.h>
#include <windows.h>


static bool ClassIsRegistered(const wchar_t* name)
{
    WNDCLASSEXW description = {};
    description.cbSize = sizeof description;
    return GetClassInfoExW(moduleInstance, name, &description) != 0;
}

// A bound window's value is its index in the registry. GetWindowLongPtrW also returns 0 on
// failure, so a 0 read from a handle that is no longer a window proves nothing.
static LONG_PTR UserData(HWND window)
{
    return GetWindowLongPtrW(window, GWLP_USERDATA);
}

// The platform's stand-ins, refusing the HeapAlloc whose index (from 0) is `refuse`.
struct HeapCalls {
    PlatformStandIns platform;

    explicit HeapCalls(int refuse)
    {
        // A negative index plans no refusal, so HeapCalls(-1) simply counts the heap traffic.
        if (refuse >= 0) {
            platform.calls.plans.push_back({CALL_HEAP_ALLOC, refuse, ERROR_NOT_ENOUGH_MEMORY});
        }
    }
    // Refused attempts are counted too, which is why the failure tests expect one free fewer than
    // allocations.
    int Allocations() const { return platform.calls.calls[CALL_HEAP_ALLOC]; }
    int Frees() const { return platform.calls.calls[CALL_HEAP_FREE]; }
};

// ---- Starting and stopping ----

TEST(WindowSystem, StartRegistersBothClassesAndHoldsOnlyThePendingEntry)
{
    moduleInstance = GetModuleHandleA(nullptr);
    ASSERT_EQ(StartWindowSystem(), RESULT_OK);
    // Fatal, because the lines below read through the pointer.
    ASSERT_NE(windowRegistry, nullptr);
    EXPECT_EQ(ElementCount(*windowRegistry), 1u);
    EXPECT_EQ(windowRegistry->begin[0].listener, nullptr);
    EXPECT_EQ(windowRegistry->begin[0].window, NO_WINDOW);
    EXPECT_EQ(windowRegistry->allocator, &DefaultAllocator);

    // The names are spelled out here and not taken from the constants, so a changed constant shows
    // up as a failure. The drop shadow style is the one difference between the two classes.
    const struct {
        const wchar_t* name;
        UINT style;
    } classes[] = {{L"HOLBRIX_ENGINE_WINDOW", 0}, {L"HOLBRIX_ENGINE_SHADOW", CS_DROPSHADOW}};
    for (const auto& expected : classes) {
        WNDCLASSEXW description = {};
        description.cbSize = sizeof description;
        ASSERT_NE(GetClassInfoExW(moduleInstance, expected.name, &description), 0);
        EXPECT_EQ(description.style, expected.style);
        EXPECT_EQ(description.lpfnWndProc, &WindowProcedure);
        EXPECT_EQ(description.cbClsExtra, 0);
        EXPECT_EQ(description.cbWndExtra, 0);
        EXPECT_EQ(description.hIcon, nullptr);
        // Loading a system cursor gives back a shared handle, so comparing handles is enough and
        // nothing has to be destroyed.
        EXPECT_EQ(description.hCursor, LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
        // A class background may be a small number, a system colour index plus one, in place of a
        // brush handle, so it is compared as an integer.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(description.hbrBackground), 22u);
        EXPECT_EQ(description.lpszMenuName, nullptr);
    }

    StopWindowSystem();
    EXPECT_EQ(windowRegistry, nullptr);
    EXPECT_FALSE(ClassIsRegistered(ENGINE_WINDOW_CLASS));
    EXPECT_FALSE(ClassIsRegistered(ENGINE_SHADOW_CLASS));
}

TEST(WindowSystem, StartAndStopAreIdempotentAndGiveBackEveryBlock)
{
    moduleInstance = GetModuleHandleA(nullptr);
    HeapCalls heap(-1);
    StopWindowSystem(); // without a start: nothing to do
    EXPECT_EQ(heap.Frees(), 0);

    ASSERT_EQ(StartWindowSystem(), RESULT_OK);
    // Kept to show that the second start neither replaces the registry nor adds another pending
    // entry.
    WindowRegistry* registry = windowRegistry;
    EXPECT_EQ(StartWindowSystem(), RESULT_OK); // already started: nothing changes
    EXPECT_EQ(windowRegistry, registry);
    EXPECT_EQ(ElementCount(*windowRegistry), 1u);
    EXPECT_TRUE(ClassIsRegistered(ENGINE_WINDOW_CLASS));

    StopWindowSystem();
    // The second stop must find nothing left to free; otherwise the frees counted below would
    // exceed the two allocations.
    StopWindowSystem();
    EXPECT_EQ(windowRegistry, nullptr);
    EXPECT_EQ(heap.Allocations(), 2); // the registry object and its first entry's block
    EXPECT_EQ(heap.Frees(), heap.Allocations());
}

TEST(WindowSystem, OutOfMemoryWhileStartingLeavesNothingBehind)
{
    moduleInstance = GetModuleHandleA(nullptr);
    for (int refuse : {0, 1}) { // the registry object, then the pending entry's block
        HeapCalls heap(refuse);
        EXPECT_EQ(StartWindowSystem(), RESULT_OUT_OF_MEMORY) << "refused allocation " << refuse;
        EXPECT_EQ(windowRegistry, nullptr);
        // Refusing index 0 gives one attempt and no free. Refusing index 1 gives two attempts and
        // one free, that of the registry object.
        EXPECT_EQ(heap.Frees(), heap.Allocations() - 1);
        EXPECT_TRUE(NothingHeld(heap.platform.ledger));
        EXPECT_FALSE(ClassIsRegistered(ENGINE_WINDOW_CLASS));
        EXPECT_FALSE(ClassIsRegistered(ENGINE_SHADOW_CLASS));
    }
}

// A class of the same name already registered by the test makes its registration fail.
TEST(WindowSystem, AClassThatCannotBeRegisteredUnregistersTheOtherOne)
{
    moduleInstance = GetModuleHandleA(nullptr);
    const wchar_t* names[] = {ENGINE_WINDOW_CLASS, ENGINE_SHADOW_CLASS};
    // Each round occupies one name: with taken at 0 the window class fails and the shadow class
    // must be gone afterwards, with taken at 1 the reverse.
    for (int taken = 0; taken < 2; ++taken) {
        WNDCLASSEXW description = {};
        description.cbSize = sizeof description;
        description.lpfnWndProc = DefWindowProcW;
        description.hInstance = moduleInstance;
        description.lpszClassName = names[taken];
        ASSERT_NE(RegisterClassExW(&description), 0);

        HeapCalls heap(-1);
        EXPECT_EQ(StartWindowSystem(), RESULT_PLATFORM_FAILURE);
        EXPECT_EQ(windowRegistry, nullptr);
        EXPECT_EQ(heap.Frees(), heap.Allocations());
        EXPECT_TRUE(NothingHeld(heap.platform.ledger));
        EXPECT_FALSE(ClassIsRegistered(names[1 - taken])) << "the class that did register stays";

        // Success here also shows that the failed start left the test's own class registered. The
        // name has to be freed, or the next start under this module would fail too.
        EXPECT_NE(UnregisterClassW(names[taken], moduleInstance), 0);
    }
}

TEST(WindowSystem, BothRegistrationsRefused)
{
    moduleInstance = GetModuleHandleA(nullptr);
    PlatformStandIns platform;
    // The last field extends the refusal from call 0 to the later ones. A plan for call 0 alone
    // would let the second class register.
    platform.calls.plans.push_back({CALL_REGISTER_CLASS, 0, ERROR_NOT_ENOUGH_MEMORY, 0, EVERY_LATER_CALL});
    EXPECT_EQ(StartWindowSystem(), RESULT_PLATFORM_FAILURE);
    EXPECT_EQ(windowRegistry, nullptr);
}

// ---- Creation and the registry protocol ----

using WindowRegistryTest = WindowSystemTest;

TEST_F(WindowRegistryTest, CreatePlatformWindowOpensAShownBorderlessPopupBoundToItsListener)
{
    RecordingListener& listener = NewListener();
    HWND window = NO_WINDOW;
    ASSERT_EQ(CreatePlatformWindow(&window, &listener, Bounds{40, 30, 640, 360}), RESULT_OK);
    // Handed to the fixture before the checks, so TearDown destroys the window even when a fatal
    // check ends the test early.
    windows.push_back(window);
    ASSERT_NE(window, NO_WINDOW);

    wchar_t text[64] = {};
    GetClassNameW(window, text, 64);
    EXPECT_STREQ(text, L"HOLBRIX_ENGINE_WINDOW");
    GetWindowTextW(window, text, 64);
    EXPECT_STREQ(text, L"game window");
    // The system adds WS_CLIPSIBLINGS to every top-level window.
    EXPECT_EQ(static_cast<uint32_t>(GetWindowLongW(window, GWL_STYLE) & ~WS_CLIPSIBLINGS), static_cast<uint32_t>(WS_POPUP | WS_VISIBLE));
    // The topmost bit is masked out, so the test accepts the window with or without it.
    EXPECT_EQ(GetWindowLongW(window, GWL_EXSTYLE) & ~WS_EX_TOPMOST, 0);
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.top, 30);
    // GetWindowRect gives edges, not sizes: 40 + 640 = 680 and 30 + 360 = 390. A borderless popup
    // has no frame to add to them.
    EXPECT_EQ(rect.right, 680);
    EXPECT_EQ(rect.bottom, 390);

    // Creation and first showing reach the listener inside the call, already claimed.
    ASSERT_GE(listener.Count("OnCreate"), 1);
    EXPECT_EQ(listener.calls[0].window, window);
    EXPECT_EQ(listener.Count("OnActivated"), 1);
    // The user data recorded during OnCreate is already 1, so the entry was claimed before that
    // message and not after creation returned.
    for (const ListenerCall& call : listener.calls) {
        if (call.operation == "OnCreate") {
            EXPECT_EQ(call.userData, 1);
        }
    }
    EXPECT_EQ(ElementCount(*windowRegistry), 2u);
    // The pending listener is cleared again; left in place, it would be picked up by the next
    // window created without one.
    EXPECT_EQ(windowRegistry->begin[0].listener, nullptr);
    EXPECT_EQ(windowRegistry->begin[1].listener, &listener);
    EXPECT_EQ(windowRegistry->begin[1].window, window);
    EXPECT_EQ(UserData(window), 1);
}

TEST_F(WindowRegistryTest, DestroyingTheFirstWindowMovesTheLastEntryIntoItsPlace)
{
    RecordingListener& first = NewListener();
    RecordingListener& second = NewListener();
    HWND a = CreatePopup(first);
    HWND b = CreatePopup(second);
    EXPECT_EQ(UserData(a), 1);
    EXPECT_EQ(UserData(b), 2);
    ASSERT_EQ(ElementCount(*windowRegistry), 3u);

    // DestroyWindow sends its messages before it returns, so the registry can be checked at once.
    // The entries go from pending, a, b to pending, b, and b's user data drops from 2 to 1.
    DestroyWindow(a);
    EXPECT_EQ(first.Count("OnDestroy"), 1);
    ASSERT_EQ(ElementCount(*windowRegistry), 2u);
    EXPECT_EQ(UserData(b), 1);
    EXPECT_EQ(windowRegistry->begin[1].window, b);
    EXPECT_EQ(windowRegistry->begin[1].listener, &second);

    // The moved window still reaches its own listener.
    second.calls.clear();
    // Had b kept index 2, it would now point past the two remaining entries. SendMessageW returns
    // after the handler has run, so the call is already recorded.
    SendMessageW(b, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(second.Operations(), std::vector<std::string>{"OnKeyDown"});
    EXPECT_EQ(first.Count("OnKeyDown"), 0);
}

TEST_F(WindowRegistryTest, DestroyingTheLastWindowOnlyRemovesTheLastEntry)
{
    RecordingListener& first = NewListener();
    RecordingListener& second = NewListener();
    HWND a = CreateBound(&first, WS_POPUP);
    HWND b = CreateBound(&second, WS_POPUP);
    // b holds the last entry, index 2, so nothing has to move and a keeps index 1.
    DestroyWindow(b);
    ASSERT_EQ(ElementCount(*windowRegistry), 2u);
    EXPECT_EQ(UserData(a), 1);
    EXPECT_EQ(windowRegistry->begin[1].window, a);
    EXPECT_EQ(windowRegistry->begin[1].listener, &first);
}

TEST_F(WindowRegistryTest, UserDataReadsZeroAfterNcDestroy)
{
    RecordingListener& listener = NewListener();
    HWND window = CreateBound(&listener, WS_POPUP);
    // WM_NCDESTROY sent to a live window releases the entry exactly as a real destruction
    // does, and leaves the window to look at.
    EXPECT_EQ(SendMessageW(window, WM_NCDESTROY, 0, 0), 0);
    EXPECT_EQ(UserData(window), 0);
    EXPECT_EQ(ElementCount(*windowRegistry), 1u);

    // Its real destruction finds no entry and removes nothing more.
    RecordingListener& other = NewListener();
    // This window takes index 1, the very place the released window had. If that one still carried
    // a 1, its destruction below would remove the entry of kept.
    HWND kept = CreateBound(&other, WS_POPUP);
    DestroyWindow(window);
    EXPECT_EQ(ElementCount(*windowRegistry), 2u);
    EXPECT_EQ(windowRegistry->begin[1].window, kept);
    EXPECT_EQ(UserData(kept), 1);
}

// Messages before WM_NCCREATE reach the listener of the creation under way, through the
// pending entry: a resizable window is asked for its maximised placement first.
TEST_F(WindowRegistryTest, MessagesBeforeNcCreateReachThePendingListener)
{
    RecordingListener& listener = NewListener();
    // The sizing border is what makes the system ask for size limits before WM_NCCREATE.
    HWND window = CreateBound(&listener, WS_POPUP | WS_THICKFRAME);
    ASSERT_FALSE(listener.calls.empty());
    EXPECT_EQ(listener.calls[0].operation, "OnQueryMinMax");
    // The user data is still 0 at this point, which as an index selects the pending entry, and
    // that holds this creation's listener.
    EXPECT_EQ(listener.calls[0].userData, 0);
    EXPECT_EQ(UserData(window), 1);
}

TEST_F(WindowRegistryTest, ARefusedCreationLeavesTheRegistryAsItWas)
{
    RecordingListener& kept = NewListener();
    RecordingListener& refused = NewListener();
    HWND existing = CreateBound(&kept, WS_POPUP);
    // A recognisable value instead of null, to show that a failed creation does not write the
    // output handle at all.
    HWND window = reinterpret_cast<HWND>(0x1234);
    {
        PlatformStandIns platform;
        platform.calls.plans.push_back({CALL_CREATE_WINDOW, 0, ERROR_NOT_ENOUGH_MEMORY});
        EXPECT_EQ(CreatePlatformWindow(&window, &refused, Bounds{0, 0, 100, 100}), RESULT_PLATFORM_FAILURE);
    }
    EXPECT_EQ(window, reinterpret_cast<HWND>(0x1234));
    // The count is back to the pending entry and the existing window's, so the entry prepared for
    // the refused window has been taken out again.
    ASSERT_EQ(ElementCount(*windowRegistry), 2u);
    EXPECT_EQ(windowRegistry->begin[0].listener, nullptr);
    EXPECT_EQ(windowRegistry->begin[1].window, existing);
    EXPECT_TRUE(refused.calls.empty());
}

// A creation that fails after the window's WM_NCCREATE: the window existed, was destroyed
// inside the call and released its own entry.
static ImportSlot* createRedirect = nullptr;

// Stands in for CreateWindowExW: the real call runs the window through WM_NCCREATE and WM_CREATE,
// then destroying it releases its entry, and the caller sees a plain null.
static HWND WINAPI CreateThenFail(DWORD extendedStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                                  int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter)
{
    // The replacement has the API's fixed signature and cannot be handed the slot, so it reaches
    // the real function through the static pointer.
    HWND window = createRedirect->Real<decltype(&::CreateWindowExW)>()(
        extendedStyle, className, title, style, x, y, width, height, parent, menu, instance, parameter);
    if (window) {
        DestroyWindow(window);
    }
    return nullptr;
}

// A null handle alone does not tell the caller whether its entry is still there. Here the count
// goes from 2 to 3 and back to 2 inside the call; removing one more entry on return would drop the
// one belonging to existing.
TEST_F(WindowRegistryTest, ACreationFailingAfterNcCreateRemovesNoSecondEntry)
{
    RecordingListener& kept = NewListener();
    RecordingListener& refused = NewListener();
    // Created before the import is redirected, since the redirected call would destroy this window
    // as well.
    HWND existing = CreateBound(&kept, WS_POPUP);
    HWND window = NO_WINDOW;
    {
        ImportSlot fail(&__imp_CreateWindowExW, &CreateThenFail);
        createRedirect = &fail;
        EXPECT_EQ(CreatePlatformWindow(&window, &refused, Bounds{0, 0, 100, 100}), RESULT_PLATFORM_FAILURE);
    }
    EXPECT_EQ(window, NO_WINDOW);
    EXPECT_EQ(refused.Count("OnCreate"), 1);
    EXPECT_EQ(refused.Count("OnDestroy"), 1);
    ASSERT_EQ(ElementCount(*windowRegistry), 2u);
    EXPECT_EQ(windowRegistry->begin[0].listener, nullptr);
    EXPECT_EQ(windowRegistry->begin[1].window, existing);
    EXPECT_EQ(windowRegistry->begin[1].listener, &kept);
    EXPECT_EQ(UserData(existing), 1);
}

// Windows of the engine class on this thread: tests running beside this one show theirs
// on the same desktop.
static int CountEngineWindows()
{
    int count = 0;
    // The callback is a plain function pointer, so the lambda captures nothing and the address of
    // the counter travels in the LPARAM. Windows of either engine class count.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM counter) -> BOOL {
            *reinterpret_cast<int*>(counter) += AsOwnWindow(window) != NO_WINDOW ? 1 : 0;
            // Returning FALSE would end the enumeration at the first window.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

// The title conversion takes the first block, the new entry the second (the registry grows
// from one entry to two). Either refusal gives 1 and no window.
TEST_F(WindowRegistryTest, OutOfMemoryCreatesNoWindow)
{
    for (int refuse : {0, 1}) {
        RecordingListener listener;
        HWND window = NO_WINDOW;
        {
            // Made after the fixture has started the system, so the indices count from this
            // creation and leave out the blocks taken at start.
            HeapCalls heap(refuse);
            EXPECT_EQ(CreatePlatformWindow(&window, &listener, Bounds{0, 0, 100, 100}), RESULT_OUT_OF_MEMORY);
            // With index 0 refused there is one attempt and nothing to free; with index 1 refused
            // the title's block is freed.
            EXPECT_EQ(heap.Frees(), heap.Allocations() - 1);
        }
        EXPECT_EQ(window, NO_WINDOW);
        EXPECT_TRUE(listener.calls.empty());
        EXPECT_EQ(CountEngineWindows(), 0);
        EXPECT_EQ(ElementCount(*windowRegistry), 1u);
        EXPECT_EQ(windowRegistry->begin[0].listener, nullptr);
    }
}

// Uses the plain suite because the fixture would start the system.
TEST(WindowSystem, CreatingWhileStoppedIsRefused)
{
    RecordingListener listener;
    HWND window = NO_WINDOW;
    EXPECT_EQ(CreatePlatformWindow(&window, &listener, Bounds{0, 0, 100, 100}), RESULT_WRONG_STATE);
    EXPECT_EQ(window, NO_WINDOW);
}

// A window of an engine class that no creation bound: it has no entry, gets the default
// handling, and its destruction leaves the registry alone.
TEST_F(WindowRegistryTest, AWindowWithoutAnEntryLeavesTheRegistryAlone)
{
    RecordingListener& listener = NewListener();
    HWND bound = CreateBound(&listener, WS_POPUP);
    // With a null listener the pending entry stays empty during creation, so the window claims
    // nothing and its user data remains 0.
    HWND unbound = CreateBound(nullptr, WS_POPUP);
    EXPECT_EQ(UserData(unbound), 0);
    EXPECT_EQ(ElementCount(*windowRegistry), 2u);
    // Drops what creation recorded, so a call found below can only come from the message sent to
    // the other window.
    listener.calls.clear();
    SendMessageW(unbound, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(listener.calls.empty());
    // The index 0 of this window must not be taken for an entry to release: that would remove the
    // pending entry or move bound's entry out of its place.
    DestroyWindow(unbound);
    EXPECT_EQ(ElementCount(*windowRegistry), 2u);
    EXPECT_EQ(windowRegistry->begin[1].window, bound);
}

// ---- AsOwnWindow ----

TEST_F(WindowRegistryTest, AsOwnWindowKnowsOnlyTheTwoClassesByTheirExactNames)
{
    RecordingListener& listener = NewListener();
    HWND popup = CreateBound(&listener, WS_POPUP);
    // AsOwnWindow goes by class, so a window without an entry serves as well as a bound one.
    HWND shadow = CreateBound(nullptr, WS_POPUP, 0, NO_WINDOW, ENGINE_SHADOW_CLASS);
    EXPECT_EQ(AsOwnWindow(popup), popup);
    EXPECT_EQ(AsOwnWindow(shadow), shadow);
    EXPECT_EQ(AsOwnWindow(NO_WINDOW), NO_WINDOW);
}

// The system matches class names without regard to case, so the look-alikes are registered
// while the engine's own classes are not.
TEST(WindowSystem, AsOwnWindowRefusesEveryOtherClassName)
{
    moduleInstance = GetModuleHandleA(nullptr);
    // The names one letter longer and one shorter catch a comparison that stops at a prefix, and
    // the one of equal length catches a comparison by length.
    const wchar_t* others[] = {
        L"holbrix_engine_window", // differs only in case
        L"HOLBRIX_ENGINE_SHADOw", // last letter only
        L"HOLBRIX_ENGINE_OTHERS", // same length
        L"HOLBRIX_ENGINE_WINDOWS",
        L"HOLBRIX_ENGINE_WINDO",
        L"Button",
    };
    for (const wchar_t* name : others) {
        WNDCLASSEXW description = {};
        description.cbSize = sizeof description;
        description.lpfnWndProc = DefWindowProcW;
        description.hInstance = moduleInstance;
        description.lpszClassName = name;
        bool registered = RegisterClassExW(&description) != 0;
        // Registration may fail for Button, the one name here starting with a capital B; for the
        // others a failure is an error.
        EXPECT_TRUE(registered || name[0] == L'B'); // Button is the system's own
        HWND window = CreateWindowExW(0, name, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, moduleInstance, nullptr);
        ASSERT_NE(window, NO_WINDOW);
        EXPECT_EQ(AsOwnWindow(window), NO_WINDOW) << "class " << testing::PrintToString(std::wstring(name));
        // The window goes first, because a class cannot be unregistered while a window of it
        // exists.
        DestroyWindow(window);
        // A look-alike left registered would block the engine's own class in a later start, as the
        // two names differ only in case.
        if (registered) {
            UnregisterClassW(name, moduleInstance);
        }
    }
}
