/*
 * Turns polled XInput state into events by comparing two snapshots, current_ and previous_. Update
 * moves the last snapshot aside, polls the pads, then sends a connection event for each pad that
 * came or went and lets PadStep compare buttons, triggers and sticks of those present in both. The
 * query methods read the same snapshots, so their answers hold until the next Update. A slot of -1
 * marks a pad as not connected.
 */
#include "input/GamepadManager.h"
#include <cstdlib>
#include "input/GamepadEvents.h"

namespace {
// The buttons in the order their edges are sent.
constexpr std::uint16_t kButtons[] = {
    XINPUT_GAMEPAD_DPAD_UP,
    XINPUT_GAMEPAD_DPAD_DOWN,
    XINPUT_GAMEPAD_DPAD_LEFT,
    XINPUT_GAMEPAD_DPAD_RIGHT,
    XINPUT_GAMEPAD_START,
    XINPUT_GAMEPAD_BACK,
    XINPUT_GAMEPAD_LEFT_THUMB,
    XINPUT_GAMEPAD_RIGHT_THUMB,
    XINPUT_GAMEPAD_LEFT_SHOULDER,
    XINPUT_GAMEPAD_RIGHT_SHOULDER,
    XINPUT_GAMEPAD_A,
    XINPUT_GAMEPAD_B,
    XINPUT_GAMEPAD_X,
    XINPUT_GAMEPAD_Y,
};
}  // namespace

GamepadManager::GamepadManager() {
  // The members start zeroed, and a slot of 0 would count as connected, so both snapshots need -1
  // before the first Update.
  for (std::int32_t& slot : current_.slots) slot = -1;
  previous_ = current_;
}

GamepadManager::~GamepadManager() = default;

void GamepadManager::Initialize(Game*) {
  current_.connectedCount = 0;
  for (std::int32_t& slot : current_.slots) slot = -1;
  // Puts back the default players 1 to 4, so assignments made before Initialize are lost.
  for (int pad = 0; pad < kMaxControllers; ++pad) players_[pad] = pad + 1;
}

void GamepadManager::Update() {
  // Must come before the polling, which overwrites current_; otherwise no edge could be seen.
  previous_ = current_;
  current_.connectedCount = 0;
  for (int pad = 0; pad < kMaxControllers; ++pad) {
    if (XInputGetState(static_cast<DWORD>(pad), &current_.states[pad]) == ERROR_SUCCESS) {
      // Slots number the connected pads without gaps: with pads 0 and 2 present, they get slots 0
      // and 1 and the count ends at 2.
      current_.slots[pad] = static_cast<std::int32_t>(current_.connectedCount++);
    } else {
      current_.slots[pad] = -1;
    }
  }
  // A second loop, so that handlers which query the manager find all pads already polled.
  for (int pad = 0; pad < kMaxControllers; ++pad) {
    const bool now = current_.slots[pad] != -1;
    const bool before = previous_.slots[pad] != -1;
    if (now && before) {
      PadStep(pad);
    } else if (now) {
      // A new pad sends nothing else this frame. A button already down now is also down in the
      // next frame's previous_, so it gives no press until it is let go and pushed again.
      GamepadEvent connected("on_connect", pad, players_[pad]);
      Dispatch(connected);
    } else if (before) {
      GamepadEvent disconnected("on_disconnect", pad, players_[pad]);
      Dispatch(disconnected);
    }
  }
}

void GamepadManager::PadStep(int pad) {
  for (const std::uint16_t mask : kButtons) {
    if (ButtonPressed(pad, mask)) {
      GamepadButtonEvent pressed("button_pressed", pad, players_[pad], mask, true);
      Dispatch(pressed);
    } else if (ButtonReleased(pad, mask)) {
      GamepadButtonEvent released("button_released", pad, players_[pad], mask, false);
      Dispatch(released);
    }
  }

  const XINPUT_GAMEPAD& now = current_.states[pad].Gamepad;
  const XINPUT_GAMEPAD& before = previous_.states[pad].Gamepad;
  const std::uint8_t triggers[2][2] = {{now.bLeftTrigger, before.bLeftTrigger},
                                       {now.bRightTrigger, before.bRightTrigger}};
  for (int side = 0; side < 2; ++side) {
    const std::uint8_t t = triggers[side][0];
    const std::uint8_t p = triggers[side][1];
    const bool right = side == 1;
    // The press comes before the first hold. With a threshold of 30, readings of 10, 40, 50 and 20
    // send nothing, then pressed and held, then held, then released with value 20.
    if (t >= kTriggerThreshold) {
      if (p < kTriggerThreshold) {
        GamepadTriggerEvent pressed("trigger_pressed", pad, players_[pad], t, right);
        Dispatch(pressed);
      }
      GamepadTriggerEvent held("trigger_held", pad, players_[pad], t, right);
      Dispatch(held);
    } else if (p >= kTriggerThreshold) {
      GamepadTriggerEvent released("trigger_released", pad, players_[pad], t, right);
      Dispatch(released);
    }
  }

  struct Axis {
    std::int16_t value;
    bool right;
    bool y;
  };
  const Axis axes[] = {{now.sThumbLX, false, false},
                       {now.sThumbLY, false, true},
                       {now.sThumbRX, true, false},
                       {now.sThumbRY, true, true}};
  for (const Axis& axis : axes) {
    // As a 32-bit number, so that -32768 counts as 32768.
    const int magnitude = std::abs(static_cast<int>(axis.value));
    // Each axis is judged alone and the limit is inclusive. The event repeats every frame while
    // the axis is out that far, and nothing is sent when it returns to the centre.
    if (magnitude >= (axis.right ? kRightStickThreshold : kLeftStickThreshold)) {
      GamepadStickEvent stick("gamepad_stick_position", pad, players_[pad], axis.value, axis.right, axis.y);
      Dispatch(stick);
    }
  }
}

bool GamepadManager::IsConnected(int pad) const { return Valid(pad) && current_.slots[pad] != -1; }

int GamepadManager::GetAssignment(int pad) const { return IsConnected(pad) ? players_[pad] : -1; }

// The pad need not be connected, and two pads may share a player. Events built from now on carry
// the new number.
void GamepadManager::AssignPlayer(int pad, int player) {
  if (Valid(pad)) players_[pad] = player;
}

bool GamepadManager::ButtonPressed(int pad, std::uint16_t mask) const {
  if (!Valid(pad)) return false;
  // The whole mask must be down now and not before, so for a mask of two buttons the edge comes
  // when the second one joins the first.
  return (current_.states[pad].Gamepad.wButtons & mask) == mask &&
         (previous_.states[pad].Gamepad.wButtons & mask) != mask;
}

bool GamepadManager::ButtonReleased(int pad, std::uint16_t mask) const {
  if (!Valid(pad)) return false;
  // The reverse test: letting go of any one button of the mask ends the combination.
  return (previous_.states[pad].Gamepad.wButtons & mask) == mask &&
         (current_.states[pad].Gamepad.wButtons & mask) != mask;
}

XINPUT_STATE GamepadManager::GetState(int pad) const { return Valid(pad) ? current_.states[pad] : XINPUT_STATE{}; }
