// The start-up failure line, built in a fixed buffer: there is no C runtime to format it.
#include "app/startup_report.h"

namespace {

// Room for the longest step name with the text around it and a 10-digit error code.
constexpr int LINE_CAPACITY = 128;

struct Line {
    wchar_t text[LINE_CAPACITY];
    int length;

    // Appends what fits, always leaving room for the terminator.
    void Append(const wchar_t* part)
    {
        for (; *part && length < LINE_CAPACITY - 1; ++part) {
            text[length++] = *part;
        }
        text[length] = L'\0';
    }

    void AppendDecimal(DWORD value)
    {
        wchar_t digits[11];
        int count = 0;
        do {
            digits[count++] = static_cast<wchar_t>(L'0' + value % 10);
            value /= 10;
        } while (value);
        wchar_t reversed[11];
        for (int i = 0; i < count; ++i) {
            reversed[i] = digits[count - 1 - i];
        }
        reversed[count] = L'\0';
        Append(reversed);
    }
};

} // namespace

void ReportStartUpFailure(const wchar_t* step, DWORD error)
{
    Line line = {{}, 0};
    line.Append(L"holbrix: start-up failed at ");
    line.Append(step);
    line.Append(L", error ");
    line.AppendDecimal(error);
    line.Append(L"\n");
    OutputDebugStringW(line.text);
}
