/*
 * Defines the destructors and the Lua conversion of the gamepad events. Each class has its own
 * ToLua because *this must have the full static type there: the inherited one would hand a script
 * only the GamepadEvent part.
 */
#include "input/GamepadEvents.h"
#include <luabind/luabind.hpp>

// Copies: a script may keep an event past its dispatch.

GamepadEvent::~GamepadEvent() = default;
luabind::object GamepadEvent::ToLua(lua_State* L) { return luabind::object(L, *this); }

GamepadButtonEvent::~GamepadButtonEvent() = default;
luabind::object GamepadButtonEvent::ToLua(lua_State* L) { return luabind::object(L, *this); }

GamepadTriggerEvent::~GamepadTriggerEvent() = default;
luabind::object GamepadTriggerEvent::ToLua(lua_State* L) { return luabind::object(L, *this); }

GamepadStickEvent::~GamepadStickEvent() = default;
luabind::object GamepadStickEvent::ToLua(lua_State* L) { return luabind::object(L, *this); }
