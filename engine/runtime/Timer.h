#pragma once
// Measures the frame time that the rest of the engine uses ("Time").
#include <cstdint>
#include "foundation/Export.h"
#include "runtime/System.h"

class QUORVEL_EXPORT Timer : public System {
 public:
  // Frames longer than this (a breakpoint, a loading hitch) count as this.
  static constexpr double kMaxDt = 0.1;

  void Initialize(Game* game) override;
  std::uint32_t Priority() const override { return SystemPriority::Timer; }
  void Update() override;

  double GetDt() const { return dt_; }
  // Seconds since initialisation, not clamped.
  double GetRunningTime() const;
  // Seconds since the last update: the start of the current frame.
  double GetTimeSinceTick() const;

 private:
  double dt_ = 0;
  std::int64_t startTick_ = 0;
  std::int64_t lastTick_ = 0;
  std::int64_t frequency_ = 1;
};
