// UTF-8 <-> UTF-16 conversion through the platform's converters.
#pragma once

#include "core/strings.h"

// Both read `text` up to and including its NUL and replace the content of `out`, a string
// made by CreateString. On success `out` holds the converted text and one terminator.
// Results: RESULT_OK; RESULT_OUT_OF_MEMORY when the string cannot grow or the platform
// reports an insufficient buffer; RESULT_BAD_DATA for text that cannot be translated;
// RESULT_PLATFORM_FAILURE for any other platform failure.
ResultCode Utf8ToWide(const char* text, WideString& out);
ResultCode WideToUtf8(const uint16_t* text, String& out);
