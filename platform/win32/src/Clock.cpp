/*
 * Supplies the performance counter and Sleep from the steady clock and the thread library, unless
 * a replacement source or handler is installed. Both replacements share one lock, and installing
 * an empty function brings real time back.
 */
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include "win32/Clock.h"

namespace {
std::shared_mutex lock;
std::function<std::int64_t()> counterSource;
std::function<void(DWORD)> sleepHandler;
}  // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  {
    // The source runs under the shared lock, so it must not install another source.
    std::shared_lock guard(lock);
    if (counterSource) {
      count->QuadPart = counterSource();
      return TRUE;
    }
  }
  count->QuadPart =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  // Ticks are nanoseconds: 1.5 ms is 1500000 ticks. A replacement source must count the same way.
  frequency->QuadPart = 1000000000;
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  std::function<void(DWORD)> handler;
  {
    std::shared_lock guard(lock);
    // Copied so that a long sleep does not hold up the setters.
    handler = sleepHandler;
  }
  if (handler) {
    handler(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SetPerformanceCounterSource(std::function<std::int64_t()> source) {
  std::unique_lock guard(lock);
  counterSource = std::move(source);
}

void SetSleepHandler(std::function<void(DWORD)> handler) {
  std::unique_lock guard(lock);
  sleepHandler = std::move(handler);
}
