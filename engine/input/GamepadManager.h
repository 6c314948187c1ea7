#pragma once
// The gamepad system ("Gamepad"): polls the four XInput pads once a frame,
// numbers the connected ones as players and sends connection, button,
// trigger and stick events on its node.
#include <cstdint>
#include "foundation/Export.h"
#include "runtime/System.h"
#include "xinput/XInput.h"

class QUORVEL_EXPORT GamepadManager : public System {
 public:
  static constexpr int kMaxControllers = 4;
  static constexpr int kTriggerThreshold = XINPUT_GAMEPAD_TRIGGER_THRESHOLD;
  static constexpr int kLeftStickThreshold = XINPUT_GAMEPAD_LEFT_THUMB_DEADZONE;
  static constexpr int kRightStickThreshold = XINPUT_GAMEPAD_RIGHT_THUMB_DEADZONE;

  GamepadManager();
  ~GamepadManager() override;

  void Initialize(Game* game) override;
  std::uint32_t Priority() const override { return SystemPriority::Gamepad; }
  void Update() override;

  // Pads are 0 to 3; any other number is no pad.
  bool IsConnected(int pad) const;
  // The player of a pad connected this update, else -1.
  int GetAssignment(int pad) const;
  void AssignPlayer(int pad, int player);
  // A press or release edge of the buttons of the mask this update.
  bool ButtonPressed(int pad, std::uint16_t mask) const;
  bool ButtonReleased(int pad, std::uint16_t mask) const;
  // The pad's state this update (zero for a pad that is not connected).
  XINPUT_STATE GetState(int pad) const;
  int ConnectedCount() const { return static_cast<int>(current_.connectedCount); }

 private:
  struct Frame {
    XINPUT_STATE states[kMaxControllers];
    std::int32_t slots[kMaxControllers];
    std::uint32_t connectedCount;
  };

  static bool Valid(int pad) { return pad >= 0 && pad < kMaxControllers; }
  void PadStep(int pad);

  Frame current_{};
  Frame previous_{};
  std::int32_t players_[kMaxControllers] = {1, 2, 3, 4};
};
