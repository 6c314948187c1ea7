#include "input/InputManager.h"
#include <cstdlib>
#include "foundation/Exception.h"
#include "foundation/resources/ValueResource.h"
#include "input/GamepadManager.h"
#include "input/InputActionEvents.h"
#include "input/KeyboardManager.h"
#include "input/MouseManager.h"
#include "runtime/Game.h"
#include "runtime/Timer.h"

namespace {
constexpr int kLeftStickDeadZone = 3924;
constexpr int kRightStickDeadZone = 4344;
}  // namespace

InputManager::InputBinding::~InputBinding() = default;

bool InputManager::InputBinding::PlayerMask(std::uint32_t*) const { return false; }

InputManager::KeyboardBinding::KeyboardBinding(KeyboardManager* keyboard, std::uint16_t code, float value,
                                               bool triggerOnUp)
    : key(keyboard, code), value(value), triggerOnUp(triggerOnUp) {}

bool InputManager::KeyboardBinding::IsTriggered() const { return triggerOnUp ? key.Released() : key.Triggered(); }

float InputManager::KeyboardBinding::GetValue(std::uint32_t player) const {
  return player == 1 && key.Down() ? value : 0.0f;
}

float InputManager::MouseAxisBinding::GetValue(std::uint32_t player) const {
  if (!mouse || player != 1) return 0.0f;
  const DirectX::XMFLOAT2 offset = mouse->GetOffset();
  return (axis == 0 ? offset.x : offset.y) * multiplier;
}

bool InputManager::GamepadButtonBinding::PlayerMask(std::uint32_t* mask) const {
  *mask = 0;
  if (!gamepad) return true;
  for (int pad = 0; pad < GamepadManager::kMaxControllers; ++pad) {
    const int player = gamepad->GetAssignment(pad);
    if (player < 1 || player > static_cast<int>(kPlayers)) continue;
    const bool edge = triggerOnUp ? gamepad->ButtonReleased(pad, button) : gamepad->ButtonPressed(pad, button);
    if (edge) *mask |= 1u << (player - 1);
  }
  return true;
}

bool InputManager::GamepadButtonBinding::IsTriggered() const {
  std::uint32_t mask = 0;
  PlayerMask(&mask);
  return mask != 0;
}

float InputManager::GamepadAxisBinding::GetValue(std::uint32_t player) const {
  if (!gamepad) return 0.0f;
  for (int pad = 0; pad < GamepadManager::kMaxControllers; ++pad) {
    if (gamepad->GetAssignment(pad) != static_cast<int>(player)) continue;
    const XINPUT_GAMEPAD& state = gamepad->GetState(pad).Gamepad;
    if (trigger) {
      const int t = right ? state.bRightTrigger : state.bLeftTrigger;
      return t < GamepadManager::kTriggerThreshold ? 0.0f : static_cast<float>(t) / 255.0f * multiplier;
    }
    const int v = right ? (vertical ? state.sThumbRY : state.sThumbRX) : (vertical ? state.sThumbLY : state.sThumbLX);
    // No rescaling past the dead zone: the value jumps from 0 to about 0.12.
    if (std::abs(v) < (right ? kRightStickDeadZone : kLeftStickDeadZone)) return 0.0f;
    return static_cast<float>(v) / 32767.0f * multiplier;
  }
  return 0.0f;
}

InputManager::InputManager() = default;

InputManager::~InputManager() = default;

void InputManager::Initialize(Game* game) {
  game_ = game;
  lua_ = game->GetLuaState();
  timer_ = dynamic_cast<const Timer*>(game->GetSystem("Time"));
  if (!timer_) {
    throw Exception("The input system needs the game's \"Time\" system for the frame time");
  }
  devices_.keyboard = dynamic_cast<KeyboardManager*>(game->GetSystem("Keyboard"));
  devices_.mouse = dynamic_cast<MouseManager*>(game->GetSystem("Mouse"));
  devices_.gamepad = dynamic_cast<GamepadManager*>(game->GetSystem("Gamepad"));
  Serialization::Value root;
  {
    const auto file = ValueCache().Get(kBindingFile);
    root = *file;
  }
  handlers_ = ReadHandlers(root, lua_, devices_);
  for (auto& [name, handler] : handlers_) handler->event = EventId::FromName("Input." + name);
}

void InputManager::Update() {
  for (const auto& [name, handler] : handlers_) {
    if (handler->isAxis) {
      UpdateAxis(name, *handler);
    } else {
      UpdateTrigger(name, *handler);
    }
  }
}

void InputManager::UpdateTrigger(const std::string& name, const InputHandler& handler) {
  for (const auto& binding : handler.bindings) {
    const auto* trigger = dynamic_cast<const TriggerBinding*>(binding.get());
    if (!trigger || !trigger->IsTriggered()) continue;
    // Only the first triggered binding counts, even for other players.
    std::uint32_t mask = 0;
    if (!binding->PlayerMask(&mask)) mask = 1;
    const double dt = timer_->GetDt();
    for (std::uint32_t player = 1; player <= players_; ++player) {
      if ((mask & (1u << (player - 1))) == 0) continue;
      InputTriggerEvent event(handler.event, dt, name, static_cast<std::int32_t>(player));
      Dispatch(event);
    }
    return;
  }
}

void InputManager::UpdateAxis(const std::string& name, const InputHandler& handler) {
  const double dt = timer_->GetDt();
  for (std::uint32_t player = 1; player <= players_; ++player) {
    float sum = 0;
    for (const auto& binding : handler.bindings) {
      if (const auto* axis = dynamic_cast<const AxisBinding*>(binding.get())) sum += axis->GetValue(player);
    }
    InputAxisEvent event(handler.event, dt, name, sum, static_cast<std::int32_t>(player));
    Dispatch(event);
  }
}
