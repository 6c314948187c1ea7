#include "input/InputActionEvents.h"
#include <luabind/luabind.hpp>

// Copies: a script may keep an event past its dispatch.

InputTriggerEvent::~InputTriggerEvent() = default;
luabind::object InputTriggerEvent::ToLua(lua_State* L) { return luabind::object(L, *this); }

InputAxisEvent::~InputAxisEvent() = default;
luabind::object InputAxisEvent::ToLua(lua_State* L) { return luabind::object(L, *this); }
