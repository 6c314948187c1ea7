#pragma once
// The performance counter, on a clock that tests can replace.
#include <cstdint>
#include <functional>
#include "win32/Types.h"

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

PLATFORM_API BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
PLATFORM_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
PLATFORM_API void Sleep(DWORD milliseconds);

// Ticks are nanoseconds. An empty function restores the steady clock.
PLATFORM_API void SetPerformanceCounterSource(std::function<std::int64_t()> source);
// Replaces Sleep (for tests that drive the clock); empty restores it.
PLATFORM_API void SetSleepHandler(std::function<void(DWORD)> handler);
