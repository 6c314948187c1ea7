#pragma once
#include <cstdint>
#include "foundation/Export.h"
#include "runtime/System.h"

class Timer;

// Keeps frames at least kMinFrame apart, sleeping in 1 ms steps.
class QUORVEL_EXPORT FrameLimiter : public System {
 public:
  static constexpr double kMinFrame = 0.01;

  void Initialize(Game* game) override;
  std::uint32_t Priority() const override { return SystemPriority::FrameLimiter; }
  void Update() override;

 private:
  const Timer* timer_ = nullptr;
};
