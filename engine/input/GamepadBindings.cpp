/*
 * Gives Lua scripts their view of the gamepad system. Small free functions read the public fields
 * of the events, and one registration call declares the events and the manager as classes of the
 * "gamepad" module with these functions as property getters. The properties have no setters, so a
 * script can read an event but not change it. Event and System are named as bases without being
 * declared here, so luabind must already know them on that Lua state.
 */
#include "input/GamepadBindings.h"
#include <luabind/luabind.hpp>
#include "input/GamepadEvents.h"
#include "input/GamepadManager.h"

namespace {
int Controller(const GamepadEvent& e) { return e.controller; }
int Player(const GamepadEvent& e) { return e.player; }
// The mask is unsigned and widened to int, so the highest bit, 0x8000, reaches a script as 32768
// and not as a negative number.
int Button(const GamepadButtonEvent& e) { return e.button; }
bool IsTriggered(const GamepadButtonEvent& e) { return e.is_triggered; }
int TriggerValue(const GamepadTriggerEvent& e) { return e.value; }
bool TriggerIsRight(const GamepadTriggerEvent& e) { return e.is_right; }
// Left is derived from the one stored flag, so exactly one of is_left and is_right is true.
bool TriggerIsLeft(const GamepadTriggerEvent& e) { return !e.is_right; }
int StickValue(const GamepadStickEvent& e) { return e.value; }
bool StickIsRight(const GamepadStickEvent& e) { return e.is_right; }
bool StickIsLeft(const GamepadStickEvent& e) { return !e.is_right; }
bool StickIsX(const GamepadStickEvent& e) { return !e.is_y; }
bool StickIsY(const GamepadStickEvent& e) { return e.is_y; }
// The manager argument goes unread; it is there because luabind calls a property getter with the
// object.
int MaxControllers(const GamepadManager&) { return GamepadManager::kMaxControllers; }
}  // namespace

void RegisterGamepadModule(lua_State* L) {
  using namespace luabind;
  // The inner parentheses make the commas join the classes into one scope, since operator[] takes
  // a single argument. GamepadEvent comes before the classes derived from it.
  module(L, "gamepad")[(
      class_<GamepadEvent, Event>("GamepadEvent").property("controller", &Controller).property("player", &Player),
      class_<GamepadButtonEvent, GamepadEvent>("GamepadButtonEvent")
          .property("button", &Button)
          .property("is_triggered", &IsTriggered),
      class_<GamepadTriggerEvent, GamepadEvent>("GamepadTriggerEvent")
          .property("value", &TriggerValue)
          .property("is_right", &TriggerIsRight)
          .property("is_left", &TriggerIsLeft),
      class_<GamepadStickEvent, GamepadEvent>("GamepadStickEvent")
          .property("value", &StickValue)
          .property("is_right", &StickIsRight)
          .property("is_left", &StickIsLeft)
          .property("is_x", &StickIsX)
          .property("is_y", &StickIsY),
      class_<GamepadManager, System>("GamepadManager")
          .def("is_connected", &GamepadManager::IsConnected)
          .property("max_controllers", &MaxControllers)
          .def("get_assignment", &GamepadManager::GetAssignment)
          .def("assign_player", &GamepadManager::AssignPlayer))];
}
