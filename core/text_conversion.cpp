// Text conversion over MultiByteToWideChar and WideCharToMultiByte: measure, size, convert.
#include "core/text_conversion.h"

#include <windows.h>

// The platform's last error after a failed conversion, as a result code.
static ResultCode ConversionFailure()
{
    DWORD error = GetLastError();
    if (error == ERROR_INSUFFICIENT_BUFFER) {
        return RESULT_OUT_OF_MEMORY;
    }
    if (error == ERROR_NO_UNICODE_TRANSLATION) {
        return RESULT_BAD_DATA;
    }
    return RESULT_PLATFORM_FAILURE;
}

// After a converting pass that disagreed with the measuring pass: only the terminator stays.
template <typename T>
static void KeepOnlyTerminator(InlineVector<T>& out)
{
    Clear(out);
    PushBack(out, T(0));
}

ResultCode Utf8ToWide(const char* text, WideString& out)
{
    // Length -1: the count includes the terminator.
    int count = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (count < 1) {
        return ConversionFailure();
    }
    ResultCode result = Resize(out, static_cast<uint64_t>(count) - 1);
    if (result != RESULT_OK) {
        return result;
    }
    wchar_t* destination = reinterpret_cast<wchar_t*>(out.begin);
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, destination, count) != count) {
        ResultCode failure = ConversionFailure();
        KeepOnlyTerminator(out);
        return failure;
    }
    return RESULT_OK;
}

ResultCode WideToUtf8(const uint16_t* text, String& out)
{
    const wchar_t* source = reinterpret_cast<const wchar_t*>(text);
    int count = WideCharToMultiByte(CP_UTF8, 0, source, -1, nullptr, 0, nullptr, nullptr);
    if (count < 1) {
        return ConversionFailure();
    }
    ResultCode result = Resize(out, static_cast<uint64_t>(count) - 1);
    if (result != RESULT_OK) {
        return result;
    }
    char* destination = reinterpret_cast<char*>(out.begin);
    if (WideCharToMultiByte(CP_UTF8, 0, source, -1, destination, count, nullptr, nullptr) != count) {
        ResultCode failure = ConversionFailure();
        KeepOnlyTerminator(out);
        return failure;
    }
    return RESULT_OK;
}
