#pragma once
// Values to and from Lua values held by the binding library's objects.
#include <luabind/object.hpp>
#include "foundation/LuaValues.h"

namespace Serialization {

luabind::object ValueToLua(lua_State* L, const Value& value);
// See ValueFromLuaStack.
Value ValueFromLua(const luabind::object& value);

}  // namespace Serialization
