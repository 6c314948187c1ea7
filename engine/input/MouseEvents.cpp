/*
 * Defines the mouse events' destructors and their conversion to Lua, in which each class builds
 * the luabind object from its own concrete type, so a script sees that class's property and not
 * just Event.
 */
#include "input/MouseEvents.h"
#include <luabind/luabind.hpp>

// Copies: a script may keep an event past its dispatch.

MouseMoveEvent::~MouseMoveEvent() = default;
luabind::object MouseMoveEvent::ToLua(lua_State* L) { return luabind::object(L, *this); }

MouseOffsetEvent::~MouseOffsetEvent() = default;
luabind::object MouseOffsetEvent::ToLua(lua_State* L) { return luabind::object(L, *this); }

MouseButtonEvent::~MouseButtonEvent() = default;
luabind::object MouseButtonEvent::ToLua(lua_State* L) { return luabind::object(L, *this); }

MouseWheelEvent::~MouseWheelEvent() = default;
luabind::object MouseWheelEvent::ToLua(lua_State* L) { return luabind::object(L, *this); }
