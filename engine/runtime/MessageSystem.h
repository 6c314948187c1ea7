#pragma once
#include <cstdint>
#include "foundation/Export.h"
#include "runtime/System.h"

// Pumps the game window's messages through the render system and stops
// the game when the window quits; a listener's exception kept during the
// pump is thrown from Update.
class QUORVEL_EXPORT MessageSystem : public System {
 public:
  void Initialize(Game* game) override;
  std::uint32_t Priority() const override { return SystemPriority::Message; }
  void Update() override;

 private:
  Game* game_ = nullptr;
};
