/*
 * Describes what happened on one pad: a base holds the pad and its player, and subclasses for
 * buttons, triggers and sticks add their readings. The name given to the constructor, not the
 * type, tells a press from a release. The manager builds these on the stack and dispatches them at
 * once.
 */
#pragma once
// The gamepad system's events, sent on its node.
#include <cstdint>
#include "foundation/Export.h"
#include "runtime/Event.h"

// "on_connect", "on_disconnect".
class QUORVEL_EXPORT GamepadEvent : public Event {
 public:
  GamepadEvent(std::string_view name, int controller, int player)
      : Event(name), controller(controller), player(player) {}
  ~GamepadEvent() override;
  luabind::object ToLua(lua_State* L) override;

  // The pad's index, from 0, whereas player is the number assigned to that pad, from 1 by default.
  std::int32_t controller;
  std::int32_t player;
};

// "button_pressed", "button_released".
class QUORVEL_EXPORT GamepadButtonEvent : public GamepadEvent {
 public:
  GamepadButtonEvent(std::string_view name, int controller, int player, std::uint16_t button, bool triggered)
      : GamepadEvent(name, controller, player), button(button), is_triggered(triggered) {}
  ~GamepadButtonEvent() override;
  luabind::object ToLua(lua_State* L) override;

  // An XInput button bit such as XINPUT_GAMEPAD_A, not an index.
  std::uint16_t button;
  bool is_triggered;
};

// "trigger_pressed", "trigger_held", "trigger_released".
class QUORVEL_EXPORT GamepadTriggerEvent : public GamepadEvent {
 public:
  GamepadTriggerEvent(std::string_view name, int controller, int player, std::uint8_t value, bool right)
      : GamepadEvent(name, controller, player), value(value), is_right(right) {}
  ~GamepadTriggerEvent() override;
  luabind::object ToLua(lua_State* L) override;

  // The raw reading, 0 to 255; for a release it is already below the threshold.
  std::uint8_t value;
  bool is_right;
};

// "gamepad_stick_position".
class QUORVEL_EXPORT GamepadStickEvent : public GamepadEvent {
 public:
  GamepadStickEvent(std::string_view name, int controller, int player, std::int16_t value, bool right, bool y)
      : GamepadEvent(name, controller, player), value(value), is_right(right), is_y(y) {}
  ~GamepadStickEvent() override;
  luabind::object ToLua(lua_State* L) override;

  // The raw signed reading of one axis; X and Y come as separate events.
  std::int16_t value;
  bool is_right;
  bool is_y;
};
