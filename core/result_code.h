// Result codes returned by every fallible operation; 0 is success.
#pragma once

#include <stdint.h>

typedef int32_t ResultCode;

constexpr ResultCode RESULT_OK = 0;
constexpr ResultCode RESULT_OUT_OF_MEMORY = 1;     // an allocator returned null, or a text buffer was too small
constexpr ResultCode RESULT_EXHAUSTED = 2;         // a fixed limit or a system resource ran out
constexpr ResultCode RESULT_WRONG_STATE = 5;       // e.g. the main window already exists
constexpr ResultCode RESULT_BAD_DATA = 6;          // unsupported format or stride, untranslatable text
constexpr ResultCode RESULT_INVALID_ARGUMENT = 8;  // zero field of view, missing storage
constexpr ResultCode RESULT_PLATFORM_FAILURE = 10; // any other platform failure
