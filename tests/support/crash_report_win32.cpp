// Linked into every Windows test program: a crash prints its exception code and address and ends the program at once.
//
// Without it an unhandled exception under Wine starts Wine's debugger, which waits until
// the test's timeout; with the debugger disabled the program ends but says nothing. The
// filter is installed by a static initialiser, before GoogleTest's main runs, and writes
// with WriteFile alone: the heap or the C runtime's locks may be what broke.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

namespace {

// A line being put together on the stack.
struct ReportLine {
    char text[512];
    size_t length = 0;
};

void Append(ReportLine& line, const char* text)
{
    while (*text && line.length < sizeof line.text - 1) {
        line.text[line.length++] = *text++;
    }
}

void AppendHex(ReportLine& line, uint64_t value, int digits)
{
    char hex[19] = "0x";
    for (int i = 0; i < digits; ++i) {
        hex[2 + i] = "0123456789ABCDEF"[(value >> (4 * (digits - 1 - i))) & 0xF];
    }
    hex[2 + digits] = 0;
    Append(line, hex);
}

void AppendDecimal(ReportLine& line, uint64_t value)
{
    char digits[21];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char text[21];
    for (int i = 0; i < count; ++i) {
        text[i] = digits[count - 1 - i];
    }
    text[count] = 0;
    Append(line, text);
}

const char* ExceptionName(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_BREAKPOINT: return "breakpoint";
    case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned data";
    default: return "exception";
    }
}

// "name.exe+0x1234" for an address inside a loaded module.
void AppendModuleOffset(ReportLine& line, const void* address)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<const char*>(address), &module)) {
        return;
    }
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        return;
    }
    const char* name = path;
    for (const char* c = path; *c; ++c) {
        if (*c == '\\' || *c == '/') {
            name = c + 1;
        }
    }
    Append(line, " (");
    Append(line, name);
    Append(line, "+");
    AppendHex(line, reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(module), 8);
    Append(line, ")");
}

void WriteLine(ReportLine& line)
{
    Append(line, "\r\n");
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.text, static_cast<DWORD>(line.length), &written, nullptr);
}

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    ReportLine line;
    Append(line, "crash: unhandled ");
    Append(line, ExceptionName(record->ExceptionCode));
    Append(line, " ");
    AppendHex(line, record->ExceptionCode, 8);
    Append(line, " at ");
    AppendHex(line, reinterpret_cast<uintptr_t>(record->ExceptionAddress), 16);
    AppendModuleOffset(line, record->ExceptionAddress);
    if ((record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION || record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
        record->NumberParameters >= 2) {
        ULONG_PTR access = record->ExceptionInformation[0];
        Append(line, access == 0 ? ", reading " : access == 1 ? ", writing " : ", executing ");
        AppendHex(line, record->ExceptionInformation[1], 16);
    }
    Append(line, ", thread ");
    AppendDecimal(line, GetCurrentThreadId());
    WriteLine(line);

    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test) {
        ReportLine testLine;
        Append(testLine, "crash: in test ");
        Append(testLine, test->test_suite_name());
        Append(testLine, ".");
        Append(testLine, test->name());
        WriteLine(testLine);
    }
    // The exception code is the exit code, as when Windows ends a crashed program (Wine's
    // loader passes on its low byte: 5 for an access violation).
    TerminateProcess(GetCurrentProcess(), record->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Installed while the program's globals are initialised: before main.
[[maybe_unused]] const bool crashReportInstalled = (SetUnhandledExceptionFilter(ReportCrash), true);

} // namespace
