/*
 * Holds the loop back in Update until the timer found by Initialize reports at least kMinFrame
 * since its last tick.
 */
#include "runtime/FrameLimiter.h"
#include "foundation/Exception.h"
#include "runtime/Game.h"
#include "runtime/Timer.h"
#include "win32/Clock.h"

void FrameLimiter::Initialize(Game* game) {
  timer_ = dynamic_cast<const Timer*>(game->GetSystem("Time"));
  if (!timer_) throw Exception("The frame limiter needs a Timer added under the system name \"Time\"");
}

void FrameLimiter::Update() {
  while (timer_->GetTimeSinceTick() < kMinFrame) Sleep(1);
}
