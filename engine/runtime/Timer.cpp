/*
 * Turns performance counter ticks into seconds: Initialize sets the starting tick and the
 * frequency, and each Update measures from the previous one.
 */
#include "runtime/Timer.h"
#include "win32/Clock.h"

namespace {
std::int64_t Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}
}  // namespace

void Timer::Initialize(Game*) {
  startTick_ = lastTick_ = Now();
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  frequency_ = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
  Update();
}

void Timer::Update() {
  const std::int64_t now = Now();
  dt_ = static_cast<double>(now - lastTick_) / static_cast<double>(frequency_);
  // Takes the real time even when dt_ is clamped below, so a stall of 3 seconds counts as 0.1 once
  // and isn't carried into the next frame.
  lastTick_ = now;
  if (dt_ > kMaxDt) dt_ = kMaxDt;
}

double Timer::GetRunningTime() const {
  return static_cast<double>(Now() - startTick_) / static_cast<double>(frequency_);
}

double Timer::GetTimeSinceTick() const {
  return static_cast<double>(Now() - lastTick_) / static_cast<double>(frequency_);
}
